// The news list: one featured story above a grid of three columns.
import { useQuery } from '@tanstack/react-query';
import type { KeyboardEvent } from 'react';
import { newsListQuery } from '../api/news';
import type { NewsItem } from '../api/types';
import { NewsDate, NewsTag, Shimmer, coverImage } from '../components/NewsBits';

export function NewsPanel({ onOpen }: { onOpen(slug: string): void }) {
  const news = useQuery(newsListQuery());

  if (news.isPending) return <NewsPlaceholder />;
  if (news.isError) return <p className="news-failed">Could not load news.</p>;
  if (news.data.length === 0) return null;

  const [featured, ...rest] = news.data;
  return (
    <div className="news-panel">
      <Preview item={featured} variant="featured" onOpen={onOpen} />
      {rest.length > 0 && (
        <div className="news-grid">
          {rest.map((item) => (
            <Preview key={item.id} item={item} variant="card" onOpen={onOpen} />
          ))}
        </div>
      )}
    </div>
  );
}

interface PreviewProps {
  item: NewsItem;
  variant: 'featured' | 'card';
  onOpen(slug: string): void;
}

function Preview({ item, variant, onOpen }: PreviewProps) {
  const open = () => onOpen(item.slug);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    open();
  };
  // A heading cannot sit inside a <button>, so the preview is a button by role.
  return (
    <div
      role="button"
      tabIndex={0}
      className={`news-preview news-${variant}`}
      onClick={open}
      onKeyDown={onKeyDown}
    >
      <div className="news-picture" style={coverImage(item.image_url)}>
        <NewsTag category={item.category} />
        <NewsDate value={item.published_at} />
      </div>
      <h2 className="news-title">{item.title}</h2>
      <p className="news-excerpt">{item.excerpt}</p>
    </div>
  );
}

function NewsPlaceholder() {
  return (
    <div className="news-panel" aria-busy="true" data-testid="news-placeholder">
      <div className="placeholder-featured">
        <Shimmer className="shimmer-picture-featured" />
        <Shimmer className="shimmer-line" width="72%" />
        <Shimmer className="shimmer-line" />
        <Shimmer className="shimmer-line" width="55%" />
      </div>
      <div className="news-grid">
        {[0, 1, 2].map((n) => (
          <div key={n} className="placeholder-card">
            <Shimmer className="shimmer-picture-card" />
            <Shimmer className="shimmer-line" width="80%" />
            <Shimmer className="shimmer-line" />
            <Shimmer className="shimmer-line" width="60%" />
          </div>
        ))}
      </div>
    </div>
  );
}
