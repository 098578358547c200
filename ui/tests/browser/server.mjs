// Serves the built page and a small news API on 127.0.0.1, the way the host
// and the account service would.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

const STORIES = [
  ['announcement', 'Season of Embers begins', 'A new season arrives with a reforged world map, fresh rewards and a story chapter that picks up where the last one left off.'],
  ['patch_notes', 'Patch 1.2.0 notes', 'Balance changes for every class, faster matchmaking and a long list of fixes reported by players.'],
  ['event', 'Winter Festival', 'Snow falls on the capital: limited quests, festive gear and a tournament with prizes for the best guilds.'],
  ['maintenance', 'Scheduled maintenance on Tuesday', 'Servers will be down for about two hours while we move to new hardware.'],
  ['content', 'New dungeon: The Sunken Archive', 'Dive below the old library to face its keeper in a raid for five players.'],
];

function picture(n) {
  const hues = [30, 175, 270, 210, 120];
  const hue = hues[n % hues.length];
  return `<svg xmlns="http://www.w3.org/2000/svg" width="640" height="360" viewBox="0 0 640 360">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">
<stop offset="0" stop-color="hsl(${hue},45%,45%)"/><stop offset="1" stop-color="hsl(${hue + 40},40%,18%)"/></linearGradient></defs>
<rect width="640" height="360" fill="url(#g)"/>
<circle cx="480" cy="110" r="70" fill="hsl(${hue},60%,70%)" opacity=".35"/>
<path d="M0 300 L160 190 L300 280 L450 160 L640 300 L640 360 L0 360 Z" fill="hsl(${hue},30%,12%)" opacity=".8"/>
</svg>`;
}

export function newsList(base) {
  return STORIES.map(([category, title, excerpt], i) => ({
    id: i + 1,
    slug: `story-${i + 1}`,
    title,
    excerpt,
    category,
    image_url: `${base}/img/${i + 1}.svg`,
    published_at: `2026-0${6 - i}-0${5 + (i % 3)}T10:00:00Z`,
  }));
}

function article(base, slug) {
  const item = newsList(base).find((n) => n.slug === slug);
  if (!item) return null;
  const paragraph =
    'The capital glows under lanterns as the festival opens. Every district has its own stage, and the old market ' +
    'fills with traders from the northern provinces selling gear that you will find nowhere else in the world.';
  return {
    ...item,
    content: [1, 2, 3, 4, 5, 6].map((n) => `${n}. ${paragraph}\nA second line of the same paragraph.`).join('\n\n'),
  };
}

export async function startServer(distDir) {
  const server = createServer(async (req, res) => {
    const base = `http://${req.headers.host}`;
    const url = new URL(req.url, base);
    // A news service that never answers, to show the placeholders.
    if (url.pathname.startsWith('/silent/')) return undefined;
    // A news service that is down, to show the failure texts.
    if (url.pathname.startsWith('/down/')) {
      res.writeHead(503, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' });
      return res.end('down');
    }
    const send = (status, type, body) => {
      res.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      res.end(body);
    };
    if (url.pathname === '/api/news') return send(200, 'application/json', JSON.stringify(newsList(base)));
    if (url.pathname.startsWith('/api/news/')) {
      const found = article(base, decodeURIComponent(url.pathname.slice('/api/news/'.length)));
      return found ? send(200, 'application/json', JSON.stringify(found)) : send(404, 'application/json', '{}');
    }
    const img = /^\/img\/(\d+)\.svg$/.exec(url.pathname);
    if (img) return send(200, TYPES['.svg'], picture(Number(img[1])));
    const path = normalize(url.pathname === '/' ? '/index.html' : url.pathname);
    if (path.includes('..')) return send(404, 'text/plain', 'not found');
    try {
      const body = await readFile(join(distDir, path));
      return send(200, TYPES[extname(path)] ?? 'application/octet-stream', body);
    } catch {
      return send(404, 'text/plain', 'not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const close = () =>
    new Promise((r) => {
      server.close(r);
      server.closeAllConnections();
    });
  return { base: `http://127.0.0.1:${port}`, close };
}
