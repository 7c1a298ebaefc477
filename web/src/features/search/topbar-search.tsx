import { LoaderCircle, Search } from 'lucide-react';
import './search.css';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { useNavigate } from 'react-router';
import type { SearchMatch } from '../../../../protocol/src/api';
import { useMe } from '../../shared/session/session-queries';
import { useLanguage, useTx } from '../../shared/i18n/hooks';
import type { LanguageCode } from '../../shared/i18n/languages';
import { countedPhrase } from '../../shared/i18n/plural';
import { DAY_MONTH, formatDateTime } from '../../shared/format/intl-format';
import { readsRightToLeft } from '../../shared/ui/use-resize-drag';
import { shortcutLabel } from '../../shared/ui/shortcut';
import { searchMessages } from './api/search-messages';
import { matchPath, SEARCH_DEBOUNCE_MS, SEARCH_MIN_CHARS, SearchCache, snippetHtml } from './search-results';

export const PANEL_MIN_WIDTH = 420;
export const BLUR_CLOSE_MS = 150;

export interface TopbarSearchProps {
  /** The search request; the server's by default. */
  search?: (query: string, signal: AbortSignal) => Promise<SearchMatch[]>;
}

/** The id of a result row, for the field to point at the highlighted one. */
const optionId = (index: number) => `topbar-search-opt-${index}`;

function shortDate(ts: string, lang: LanguageCode): string {
  return formatDateTime(lang, ts, DAY_MONTH);
}

/** The message search field of the top bar with its floating result list. */
export function TopbarSearch({ search = searchMessages }: TopbarSearchProps) {
  const tx = useTx();
  const lang = useLanguage();
  const navigate = useNavigate();
  const ownMemberId = useMe().data?.memberId ?? null;
  const input = useRef<HTMLInputElement>(null);
  const cache = useRef(new SearchCache());
  const inFlight = useRef<AbortController | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const blurTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(0);

  const [text, setText] = useState('');
  const [results, setResults] = useState<SearchMatch[]>([]);
  const [active, setActive] = useState(0);
  const [loading, setLoading] = useState(false);
  const [focused, setFocused] = useState(false);
  const [position, setPosition] = useState<CSSProperties | null>(null);

  const cancel = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    inFlight.current?.abort();
    inFlight.current = null;
  }, []);

  useEffect(
    () => () => {
      cancel();
      if (blurTimer.current !== null) clearTimeout(blurTimer.current);
    },
    [cancel],
  );

  function onChange(value: string) {
    setText(value);
    setFocused(true);
    const query = value.trim();
    const run = ++latest.current;
    cancel();
    if (query.length < SEARCH_MIN_CHARS) {
      setResults([]);
      setLoading(false);
      return;
    }
    const cached = cache.current.get(query);
    if (cached) {
      setResults(cached);
      setActive(0);
      // A cached answer ends any loading a replaced request had started.
      setLoading(false);
      return;
    }
    setLoading(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      inFlight.current?.abort();
      const controller = new AbortController();
      inFlight.current = controller;
      search(query, controller.signal).then(
        (matches) => {
          cache.current.set(query, matches);
          if (controller.signal.aborted) return;
          setResults(matches);
          setActive(0);
        },
        () => {
          // Cancelled or failed: the list keeps what it showed.
        },
      ).finally(() => {
        if (inFlight.current === controller) inFlight.current = null;
        if (run === latest.current) setLoading(false);
      });
    }, SEARCH_DEBOUNCE_MS);
  }

  // Cmd/Ctrl+K anywhere focuses the field, unless an editor already used the keys (the composer takes them
  // for a link only with text selected, and then marks the event handled before it bubbles up here).
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.metaKey || e.ctrlKey) || e.key.toLowerCase() !== 'k' || e.altKey || e.shiftKey) return;
      if (e.defaultPrevented) return;
      e.preventDefault();
      input.current?.focus();
      input.current?.select();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const query = text.trim();
  // Open from the first character, so that a short query shows the hint.
  const open = focused && (query.length > 0 || results.length > 0);

  const place = useCallback(() => {
    const el = input.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    const width = Math.max(r.width, PANEL_MIN_WIDTH);
    // The panel lines up with the field's start: its left edge, or in right-to-left text its right edge.
    const left = readsRightToLeft(el) ? r.right - width : r.left;
    setPosition({ position: 'fixed', top: r.bottom + 4, left, width });
  }, []);

  useLayoutEffect(() => {
    if (!open) return;
    place();
    window.addEventListener('scroll', place, true);
    window.addEventListener('resize', place);
    return () => {
      window.removeEventListener('scroll', place, true);
      window.removeEventListener('resize', place);
    };
  }, [open, place]);

  function openMatch(match: SearchMatch | undefined) {
    if (!match) return;
    const path = matchPath(match, ownMemberId);
    if (!path) return;
    // The panel closes; the focus stays in the field, which is what opened it, rather than falling to the page.
    setFocused(false);
    cancel();
    latest.current++;
    setText('');
    setResults([]);
    setLoading(false);
    navigate(path);
  }

  function onKeyDown(e: React.KeyboardEvent<HTMLInputElement>) {
    if (e.key === 'ArrowDown' && results.length > 0) {
      e.preventDefault();
      setActive((i) => (i + 1) % results.length);
    } else if (e.key === 'ArrowUp' && results.length > 0) {
      e.preventDefault();
      setActive((i) => (i - 1 + results.length) % results.length);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      openMatch(results[active]);
    } else if (e.key === 'Escape') {
      // The panel closes and the field keeps the focus and its text, so the keyboard goes on from where it was
      // (blurring it would drop the focus to the page's body); the next change opens the panel again.
      e.preventDefault();
      setFocused(false);
    }
  }

  return (
    <div className="tw-topbar-search">
      <Search size={16} aria-hidden="true" />
      <input
        ref={input}
        type="search"
        role="combobox"
        aria-expanded={open}
        aria-controls="topbar-search-results"
        aria-autocomplete="list"
        aria-activedescendant={open && results[active] ? optionId(active) : undefined}
        aria-label={tx('Search messages… ({shortcut})', { shortcut: shortcutLabel('k') })}
        placeholder={tx('Search messages… ({shortcut})', { shortcut: shortcutLabel('k') })}
        value={text}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={onKeyDown}
        onFocus={() => {
          if (blurTimer.current !== null) clearTimeout(blurTimer.current);
          setFocused(true);
        }}
        // A click in the field opens again what Escape closed, as a click into it did when it had lost the focus.
        onClick={() => setFocused(true)}
        onBlur={() => {
          blurTimer.current = setTimeout(() => setFocused(false), BLUR_CLOSE_MS);
        }}
      />
      {loading ? <LoaderCircle className="tw-spin" size={16} role="status" aria-label={tx('Searching…')} /> : null}
      {open
        ? createPortal(
            // The panel floats over the page from the end of the body, outside the landmarks the field is in: it
            // is a region of its own, so that no content of the page lies outside every landmark.
            <div
              className="tw-z-pop"
              role="region"
              aria-label={tx('Search results')}
              style={position ?? { position: 'fixed' }}
              onMouseDown={(e) => e.preventDefault()}
            >
              <div id="topbar-search-results" className="tw-search-panel" role="listbox" aria-label={tx('Search results')}>
                {query.length < SEARCH_MIN_CHARS ? (
                  <div className="tw-search-hint">{tx(countedPhrase(lang, SEARCH_MIN_CHARS, { one: 'Type at least {count} character…', other: 'Type at least {count} characters…' }), { count: SEARCH_MIN_CHARS })}</div>
                ) : results.length === 0 ? (
                  <div className="tw-search-hint">{loading ? tx('Searching…') : tx('No matches for “{query}”.', { query })}</div>
                ) : null}
                {results.map((match, i) => {
                  const conv = match.conversation;
                  const place =
                    conv?.kind === 'channel' ? `#${conv.name ?? '…'}` : conv?.kind === 'dm' ? tx('Direct message') : '—';
                  return (
                    <div
                      key={match.id}
                      id={optionId(i)}
                      role="option"
                      aria-selected={i === active}
                      className={i === active ? 'tw-search-row active' : 'tw-search-row'}
                      onMouseEnter={() => setActive(i)}
                      onClick={() => openMatch(match)}
                    >
                      <div className="tw-search-row-head">
                        <span className="tw-search-place" dir="auto">{place}</span>
                        <span className="tw-search-author">
                          {match.author?.name || tx('unknown')}
                          {match.author?.handle ? <> <bdi dir="ltr">@{match.author.handle}</bdi></> : null}
                        </span>
                        <span className="tw-search-date">{shortDate(match.ts, lang)}</span>
                      </div>
                      <div className="tw-search-snippet" dangerouslySetInnerHTML={{ __html: snippetHtml(match.bodyMd) }} />
                    </div>
                  );
                })}
  </div>
            </div>,
            document.body,
          )
        : null}
    </div>
  );
}
