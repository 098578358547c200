// The news panel and the article view against answers of the news API.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { coverImage } from '../../src/components/NewsBits';
import { formatNewsDate, splitParagraphs, tagColour, tagText } from '../../src/logic/news';
import { quietBridge } from '../support/fakeBridge';
import { type Answer, json, newsItem, stubNews } from '../support/fakeNews';
import { renderHome } from '../support/renderHome';

const placeholder = () => screen.queryByTestId('news-placeholder');
/** Moves the fake clock on and lets every answer and redraw due by then happen. */
const after = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('tags, dates and paragraphs', () => {
  it.each([
    ['announcement', 'ANNOUNCEMENT', 'var(--accent)'],
    ['content', 'CONTENT', '#5ec2b7'],
    ['patch', 'PATCH', '#5ec2b7'],
    ['patch_notes', 'PATCH NOTES', '#5ec2b7'],
    ['event', 'EVENT', '#a07fc8'],
    ['maintenance', 'MAINTENANCE', undefined],
    ['server_status_update', 'SERVER STATUS UPDATE', undefined],
    ['toString', 'TOSTRING', undefined],
  ])('%s reads %s in %s', (category, text, colour) => {
    expect(tagText(category)).toBe(text);
    expect(tagColour(category)).toBe(colour);
  });

  it.each([
    ['2026-06-05', '5 June 2026'],
    ['2026-06-05T10:30:00', '5 June 2026'],
    ['2025-12-31T23:00:00', '31 December 2025'],
    ['not a date', ''],
    ['', ''],
    [null, ''],
  ])('%j is shown as %j', (value, shown) => {
    expect(formatNewsDate(value)).toBe(shown);
  });

  it.each([
    ['First.\n\nSecond\ncontinued.\n\nThird.', ['First.', 'Second continued.', 'Third.']],
    ['One block\nwith a line feed', ['One block with a line feed']],
    ['Windows\r\n\r\nline ends', ['Windows', 'line ends']],
    ['\n\nLeading and trailing\n\n\n', ['Leading and trailing']],
    ['', []],
  ])('%j splits into %j', (content, paragraphs) => {
    expect(splitParagraphs(content)).toEqual(paragraphs);
  });
});

describe('cover pictures', () => {
  it.each([
    ['https://cdn.test/a.jpg', 'url("https://cdn.test/a.jpg")'],
    ['http://cdn.test/a b.jpg', 'url("http://cdn.test/a b.jpg")'],
    ['https://cdn.test/x");background:red;("', 'url("https://cdn.test/x\\");background:red;(\\"")'],
    ['file:///etc/passwd', undefined],
    ['javascript:alert(1)', undefined],
    ['', undefined],
    [undefined, undefined],
  ])('%j draws %j', (url, css) => {
    expect(coverImage(url)?.backgroundImage).toBe(css);
  });
});

describe('news panel', () => {
  it('shows only the featured story for one item', async () => {
    stubNews(() => json([newsItem(1, { category: 'patch_notes', published_at: '2026-06-05' })]));
    quietBridge().install();
    renderHome();

    const title = await screen.findByRole('heading', { name: 'Story 1' });
    expect(title.closest('.news-featured')).not.toBeNull();
    expect(document.querySelector('.news-grid')).toBeNull();
    const tag = screen.getByText('PATCH NOTES') as HTMLElement;
    expect(tag.style.color).toBe('rgb(94, 194, 183)');
    expect(screen.getByText('5 June 2026')).toBeTruthy();
    expect(screen.getByText('Excerpt of story 1')).toBeTruthy();
    const picture = document.querySelector('.news-featured .news-picture') as HTMLElement;
    expect(picture.style.backgroundImage).toContain('https://cdn.test/1.jpg');
  });

  it('shows five items as one featured story and a grid of four, in order', async () => {
    stubNews(() => json([1, 2, 3, 4, 5].map((n) => newsItem(n, { category: n === 2 ? 'maintenance' : 'event' }))));
    quietBridge().install();
    renderHome();

    await screen.findByRole('heading', { name: 'Story 1' });
    const cards = [...document.querySelectorAll('.news-grid .news-card .news-title')].map((t) => t.textContent);
    expect(cards).toEqual(['Story 2', 'Story 3', 'Story 4', 'Story 5']);
    expect((screen.getByText('MAINTENANCE') as HTMLElement).style.color).toBe('');
  });

  it('shows nothing at all for an empty list', async () => {
    const fetch = stubNews(() => json([]));
    quietBridge().install();
    renderHome();

    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(1));
    await waitFor(() => expect(placeholder()).toBeNull());
    expect(document.querySelector('.home-body')!.innerHTML).toBe('');
  });

  it.each<[string, Answer]>([
    ['a 500 answer', { status: 500, body: { error: 'down' } }],
    ['an unreachable service', 'unreachable'],
  ])('tries four times, 1, 2 and 4 s apart, after %s, then says it could not load', async (_, answer) => {
    vi.useFakeTimers();
    const fetch = stubNews(() => answer);
    quietBridge().install();
    renderHome();
    const attempts = async (ms: number) => {
      await act(() => vi.advanceTimersByTimeAsync(ms));
      return fetch.mock.calls.length;
    };

    expect(await attempts(0)).toBe(1);
    expect(placeholder()).not.toBeNull();
    expect(await attempts(999)).toBe(1);
    expect(await attempts(1)).toBe(2);
    expect(await attempts(1999)).toBe(2);
    expect(await attempts(1)).toBe(3);
    expect(await attempts(3999)).toBe(3);
    expect(placeholder()).not.toBeNull();
    expect(screen.queryByText('Could not load news.')).toBeNull();
    expect(await attempts(1)).toBe(4);
    await attempts(10);

    expect(screen.getByText('Could not load news.')).toBeTruthy();
    expect(placeholder()).toBeNull();
    expect(await attempts(60_000)).toBe(4);
    expect(fetch.mock.calls[0][0]).toBe('https://accounts.test/api/news');
  });

  it('refreshes a list older than five minutes in the background when the page shows again', async () => {
    vi.useFakeTimers();
    let failing = false;
    const fetch = stubNews(() => (failing ? { status: 503, body: {} } : json([newsItem(1)])));
    quietBridge().install();
    renderHome();
    await after(0);
    expect(screen.getByRole('heading', { name: 'Story 1' })).toBeTruthy();
    const pageShown = async () => {
      window.dispatchEvent(new Event('visibilitychange'));
      await after(0);
    };

    await after(299_000);
    await pageShown();
    expect(fetch).toHaveBeenCalledTimes(1);

    failing = true;
    await after(2_000);
    await pageShown();
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('heading', { name: 'Story 1' })).toBeTruthy();
    await after(6_990);
    expect(fetch).toHaveBeenCalledTimes(4);
    await after(20);
    expect(fetch).toHaveBeenCalledTimes(5);
    expect(screen.getByText('Could not load news.')).toBeTruthy();
    expect(screen.queryByRole('heading', { name: 'Story 1' })).toBeNull();

    failing = false;
    await pageShown();
    await after(10);
    expect(screen.getByRole('heading', { name: 'Story 1' })).toBeTruthy();
    expect(screen.queryByText('Could not load news.')).toBeNull();
  });

  it.each<[string, unknown[]]>([
    ['an entry that is not an object', [null, newsItem(2)]],
    ['a title that is not text', [newsItem(1, { title: { text: 'Story 1' } })]],
    ['a category that is not text', [newsItem(1), newsItem(2, { category: 7 })]],
  ])('says it could not load news for %s, and the footer still works', async (_, list) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    stubNews(() => json(list));
    quietBridge().install();
    const signOut = vi.fn();
    const { user } = renderHome(signOut);

    expect(await screen.findByText('Could not load news.')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Sign Out' }));
    expect(signOut).toHaveBeenCalledTimes(1);
  });

  it('treats an answer that is not JSON as a failure', async () => {
    vi.useFakeTimers();
    const fetch = vi.fn(async () => new Response('<html>', { status: 200 }));
    vi.stubGlobal('fetch', fetch);
    quietBridge().install();
    renderHome();
    await act(() => vi.advanceTimersByTimeAsync(7000));

    expect(fetch).toHaveBeenCalledTimes(4);
    expect(screen.getByText('Could not load news.')).toBeTruthy();
  });
});

describe('article view', () => {
  const ARTICLE = {
    title: 'Winter Festival',
    category: 'event',
    image_url: 'https://cdn.test/hero.jpg',
    published_at: '2026-12-01T09:00:00',
    content: 'Snow falls.\n\nGifts\nfor all.\n\nSee you there.',
  };

  function routes(article: () => Answer) {
    return stubNews((path) => (path === '/api/news' ? json([newsItem(1, { slug: 'winter fest/2026' })]) : article()));
  }

  it('opens from a preview, splits paragraphs, and goes back to the cached list', async () => {
    const fetch = routes(() => json(ARTICLE));
    quietBridge().install();
    const { user } = renderHome();
    await user.click(await screen.findByRole('button', { name: /Story 1/ }));

    expect(await screen.findByRole('heading', { name: 'Winter Festival' })).toBeTruthy();
    expect(fetch.mock.calls[1][0]).toBe('https://accounts.test/api/news/winter%20fest%2F2026');
    const paragraphs = [...document.querySelectorAll('.article-body p')].map((p) => p.textContent);
    expect(paragraphs).toEqual(['Snow falls.', 'Gifts for all.', 'See you there.']);
    expect((screen.getByText('EVENT') as HTMLElement).style.color).toBe('rgb(160, 127, 200)');
    expect(screen.getByText('1 December 2026')).toBeTruthy();

    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByRole('heading', { name: 'Story 1' })).toBeTruthy();
    expect(placeholder()).toBeNull();
    await user.click(screen.getByRole('button', { name: /Story 1/ }));
    expect(screen.getByRole('heading', { name: 'Winter Festival' })).toBeTruthy();
    expect(fetch).toHaveBeenCalledTimes(2);
  });

  it('shows a placeholder, then "Could not load article." after four attempts, and Back still works', async () => {
    vi.useFakeTimers();
    const fetch = routes(() => ({ status: 404, body: {} }));
    quietBridge().install();
    renderHome();
    await after(0);
    fireEvent.click(screen.getByRole('button', { name: /Story 1/ }));
    await after(0);

    expect(screen.getByTestId('article-placeholder')).toBeTruthy();
    await after(6_990);
    expect(fetch).toHaveBeenCalledTimes(4);
    expect(screen.getByTestId('article-placeholder')).toBeTruthy();
    await after(20);
    expect(fetch).toHaveBeenCalledTimes(5);
    expect(screen.getByText('Could not load article.')).toBeTruthy();
    expect(screen.queryByTestId('article-placeholder')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByRole('heading', { name: 'Story 1' })).toBeTruthy();
  });

  it('says it could not load an article it cannot draw, and Back still works', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    routes(() => json({ ...ARTICLE, title: ['Winter', 'Festival'].map((word) => ({ word })) }));
    quietBridge().install();
    const { user } = renderHome();
    await user.click(await screen.findByRole('button', { name: /Story 1/ }));

    expect(await screen.findByText('Could not load article.')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Back' }));
    expect(await screen.findByRole('heading', { name: 'Story 1' })).toBeTruthy();
  });

  it('shows no date for an unreadable published_at', async () => {
    routes(() => json({ ...ARTICLE, published_at: 'soon' }));
    quietBridge().install();
    const { user } = renderHome();
    await user.click(await screen.findByRole('button', { name: /Story 1/ }));
    await screen.findByRole('heading', { name: 'Winter Festival' });

    expect(document.querySelector('.article-hero .news-date')).toBeNull();
  });
});
