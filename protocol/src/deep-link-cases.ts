/**
 * The deep-link case table, `protocol/fixtures/deep-links.json`.
 *
 * One table of inputs and expected outcomes serves both implementations of the
 * deep-link grammar: the shell's C++ parser and the page's `parseDeepLink`. Each
 * case gives an input and either the link it parses to (with its canonical and
 * redacted texts) or the error the shell reports. The page reports every error as
 * null, so a page test only checks that a rejected case gives null.
 *
 * Writing texts. JSON strings cannot hold arbitrary bytes (a lone 0xFF, say) and
 * long texts written out in full are unreadable, so every text in the table is a
 * {@link CaseText}: either a plain JSON string, meaning its UTF-8 bytes, or
 * `{ "parts": [...] }`, meaning the concatenation of its parts in order, each part
 * repeated `repeat` times (default 1, 0 allowed). A part is either `text` (the
 * UTF-8 bytes of a JSON string) or `hex` (raw bytes as pairs of hexadecimal
 * digits, either case, no separators). Only inputs use `hex`; every expected text
 * is ASCII.
 *
 * Lengths in the grammar are bytes. A test that works on JavaScript strings
 * expands an input to bytes and decodes it with `new TextDecoder()` (replacement
 * on): bytes that are not UTF-8 then hold a character outside "!".."~", so the
 * page rejects them, as the shell does.
 */

/** A text: a JSON string (its UTF-8 bytes) or the concatenation of parts. */
export type CaseText = string | { parts: CaseTextPart[] };

/** One piece of a {@link CaseText}, repeated `repeat` times (default 1). */
export type CaseTextPart = { text: string; repeat?: number } | { hex: string; repeat?: number };

/** The shell's rejection reasons, in the order its parser checks them. */
export type DeepLinkErrorName =
  | 'Empty'
  | 'TooLong'
  | 'BadBytes'
  | 'BadScheme'
  | 'BadChars'
  | 'BadShape'
  | 'BadHost'
  | 'BadToken'
  | 'BadId';

/**
 * The parsed link, with the same shape as the page's `DeepLink` once every
 * {@link CaseText} is expanded to a string (an absent message id is null).
 */
export type ExpectedDeepLink<Text = CaseText> =
  | { kind: 'conversation'; workspaceId: Text; conversationId: Text; messageId: Text | null }
  | { kind: 'invite'; token: Text }
  | { kind: 'login'; userCode: Text; proof: Text };

/** A text that parses. */
export interface AcceptedDeepLinkCase {
  /** Unique within the table; says what the case is about. */
  name: string;
  input: CaseText;
  link: ExpectedDeepLink;
  /** The canonical text of `link`: what the page is sent. */
  canonical: CaseText;
  /** The redacted text of `link`: the only form written to logs. */
  redacted: CaseText;
  error?: never;
}

/** A text that is rejected. */
export interface RejectedDeepLinkCase {
  /** Unique within the table; says what the case is about. */
  name: string;
  input: CaseText;
  /** The reason the shell reports; the first rule the text breaks. */
  error: DeepLinkErrorName;
  link?: never;
  canonical?: never;
  redacted?: never;
}

export type DeepLinkCase = AcceptedDeepLinkCase | RejectedDeepLinkCase;

/** The whole file. */
export interface DeepLinkCaseFile {
  /** A line for people reading the file. */
  description: string;
  cases: DeepLinkCase[];
}
