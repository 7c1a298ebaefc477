// Which channel the home address ("/") opens.

/** The channel `wanted` names when it is a listed channel, else the first listed channel; null for none. */
export function homeChannelOf(list: readonly { id: string; kind: string }[], wanted: string | null = null): string | null {
  const channels = list.filter((c) => c.kind === 'channel');
  return (channels.find((c) => c.id === wanted) ?? channels[0])?.id ?? null;
}
