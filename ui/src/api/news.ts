// The news is read straight from the account service; no command is involved.
import { queryOptions } from '@tanstack/react-query';
import { accountUrl } from '../ipc';
import type { Article, NewsItem } from './types';

async function getJson(url: string, failure: string): Promise<unknown> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(failure);
  return response.json();
}

export async function fetchNewsList(): Promise<NewsItem[]> {
  const body = await getJson(`${accountUrl()}/api/news`, 'Failed to fetch news');
  return Array.isArray(body) ? (body as NewsItem[]) : [];
}

export async function fetchArticle(slug: string): Promise<Article> {
  const url = `${accountUrl()}/api/news/${encodeURIComponent(slug)}`;
  return (await getJson(url, 'Failed to fetch article')) as Article;
}

export const newsKeys = {
  all: ['news'] as const,
  list: () => [...newsKeys.all, 'list'] as const,
  article: (slug: string) => [...newsKeys.all, 'article', slug] as const,
};

export const newsListQuery = () =>
  queryOptions({ queryKey: newsKeys.list(), queryFn: fetchNewsList });

export const articleQuery = (slug: string) =>
  queryOptions({ queryKey: newsKeys.article(slug), queryFn: () => fetchArticle(slug) });
