// One article, filling the home screen's body and scrolling by itself.
import { useQuery } from '@tanstack/react-query';
import { articleQuery } from '../api/news';
import type { Article } from '../api/types';
import { FailureBoundary } from '../components/FailureBoundary';
import { ArrowLeftIcon } from '../components/Icons';
import { NewsDate, NewsTag, Shimmer, coverImage } from '../components/NewsBits';
import { splitParagraphs } from '../logic/news';

export function ArticleView({ slug, onBack }: { slug: string; onBack(): void }) {
  const article = useQuery(articleQuery(slug));

  return (
    <div className="article-view">
      <div className="article-bar">
        <button type="button" className="back-button" onClick={onBack}>
          <ArrowLeftIcon />
          Back
        </button>
      </div>
      <div className="article-scroll">
        {article.isPending && <ArticlePlaceholder />}
        {article.isError && <p className="article-failed">Could not load article.</p>}
        {article.data && (
          <FailureBoundary fallback={article.isError ? null : <p className="article-failed">Could not load article.</p>}>
            <ArticleContent article={article.data} />
          </FailureBoundary>
        )}
      </div>
    </div>
  );
}

function ArticleContent({ article }: { article: Article }) {
  return (
    <article>
      <header className="article-hero" style={coverImage(article.image_url)}>
        <div className="article-hero-text">
          <NewsTag category={article.category} />
          <h1 className="article-title">{article.title}</h1>
        </div>
        <NewsDate value={article.published_at} />
      </header>
      <div className="article-body">
        {splitParagraphs(article.content).map((paragraph, index) => (
          <p key={index}>{paragraph}</p>
        ))}
      </div>
    </article>
  );
}

const PLACEHOLDER_PARAGRAPHS = [
  [undefined, undefined, '65%'],
  [undefined, undefined, '40%'],
  [undefined, '65%'],
];

function ArticlePlaceholder() {
  return (
    <div aria-busy="true" data-testid="article-placeholder">
      <Shimmer className="shimmer-hero" />
      <div className="article-body">
        {PLACEHOLDER_PARAGRAPHS.map((lines, p) => (
          <div key={p} className="placeholder-paragraph">
            {lines.map((width, l) => (
              <Shimmer key={l} className="shimmer-line" width={width} />
            ))}
          </div>
        ))}
      </div>
    </div>
  );
}
