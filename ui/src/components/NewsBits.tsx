// Pieces shared by the news panel and the article view.
import type { CSSProperties } from 'react';
import { formatNewsDate, tagColour, tagText } from '../logic/news';

export function NewsTag({ category }: { category: string }) {
  const colour = tagColour(category);
  return (
    <span className="news-tag" style={colour ? { color: colour } : undefined}>
      {tagText(category)}
    </span>
  );
}

export function NewsDate({ value }: { value: string }) {
  const text = formatNewsDate(value);
  if (text === '') return null;
  return <span className="news-date">{text}</span>;
}

/**
 * A cover picture from the news service. Only web addresses are drawn, and the
 * address is quoted so that no character of it can end the CSS value.
 */
export function coverImage(url: unknown): CSSProperties | undefined {
  if (typeof url !== 'string' || !/^https?:\/\//i.test(url)) return undefined;
  return { backgroundImage: `url(${JSON.stringify(url)})` };
}

/** One shimmering block or line; width is a share of the row. */
export function Shimmer({ className, width }: { className: string; width?: string }) {
  return <div className={`shimmer ${className}`} style={width ? { width } : undefined} />;
}
