// How news fields are shown: category tags, dates and article paragraphs.

export function tagText(category: string | undefined): string {
  return (category ?? '').replaceAll('_', ' ').toUpperCase();
}

const TAG_COLOURS: Record<string, string> = {
  announcement: 'var(--accent)',
  content: '#5ec2b7',
  patch: '#5ec2b7',
  patch_notes: '#5ec2b7',
  event: '#a07fc8',
};

/** The tag's own colour, or undefined to take the surrounding text colour. */
export function tagColour(category: string | undefined): string | undefined {
  return category !== undefined && Object.hasOwn(TAG_COLOURS, category) ? TAG_COLOURS[category] : undefined;
}

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

function readDate(value: unknown): Date | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  // A bare calendar date names a day, not UTC midnight: read it as a local day
  // so that players west of Greenwich do not see the day before.
  const dateOnly = DATE_ONLY.exec(value);
  const date = dateOnly
    ? new Date(Number(dateOnly[1]), Number(dateOnly[2]) - 1, Number(dateOnly[3]))
    : new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** "5 June 2026"; the empty string when the value is not a readable date. */
export function formatNewsDate(value: unknown): string {
  const date = readDate(value);
  if (!date) return '';
  return date.toLocaleDateString('en-GB', { day: 'numeric', month: 'long', year: 'numeric' });
}

/** Paragraphs are separated by blank lines; a single line feed is a space. */
export function splitParagraphs(content: unknown): string[] {
  if (typeof content !== 'string') return [];
  return content
    .replace(/\r\n?/g, '\n')
    .split(/\n[ \t]*\n/)
    .map((block) => block.replace(/\n+/g, ' ').trim())
    .filter((block) => block !== '');
}
