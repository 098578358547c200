// Answers the page's news requests without a network, recording each URL.
import { vi } from 'vitest';
import { ACCOUNT_URL } from './fakeBridge';

export type Answer = { status: number; body: unknown } | 'unreachable';
export type Route = (path: string) => Answer;

export function json(body: unknown, status = 200): Answer {
  return { status, body };
}

export function stubNews(route: Route) {
  const fetchMock = vi.fn(async (input: RequestInfo | URL) => {
    const url = String(input);
    const path = url.startsWith(ACCOUNT_URL) ? url.slice(ACCOUNT_URL.length) : url;
    const answer = route(path);
    if (answer === 'unreachable') throw new TypeError('Failed to fetch');
    return new Response(JSON.stringify(answer.body), {
      status: answer.status,
      headers: { 'Content-Type': 'application/json' },
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

export function newsItem(n: number, fields: Record<string, unknown> = {}) {
  return {
    id: n,
    slug: `story-${n}`,
    title: `Story ${n}`,
    excerpt: `Excerpt of story ${n}`,
    category: 'announcement',
    image_url: `https://cdn.test/${n}.jpg`,
    published_at: '2026-06-05T12:00:00Z',
    ...fields,
  };
}
