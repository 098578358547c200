// Every screen in Debian's Chromium at the launcher window's size: nothing
// spills out of the 900 × 560 window, the defining sizes hold, and a
// screenshot of each screen lands in build/ui-shots/.
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { installFakeHost } from './fakeHost.js';
import { startServer } from './server.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const UI = resolve(HERE, '../..');
const SHOTS = resolve(UI, '../build/ui-shots');
const WINDOW = { width: 900, height: 560 };
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const SESSION = { token: 'tok-1', username: 'player@example.com' };
const CHECK = {
  notInstalled: { status: 'not_installed', local_version: '', latest_version: '1.2.0' },
  current: { status: 'up_to_date', local_version: '1.2.0', latest_version: '1.2.0' },
};

let passed = 0;
let failed = 0;

function expect(what, ok, detail = '') {
  if (ok) return;
  throw new Error(`${what}${detail ? `: ${detail}` : ''}`);
}

async function step(name, body) {
  try {
    await body();
    passed += 1;
    console.log(`  ok  ${name}`);
  } catch (error) {
    failed += 1;
    console.log(`  FAIL ${name}\n       ${error.message.split('\n').join('\n       ')}`);
  }
}

/** The page never scrolls and the named parts sit wholly inside the window. */
async function expectFitsWindow(page, selectors) {
  const report = await page.evaluate((selectors) => {
    const root = document.scrollingElement;
    const outside = selectors.filter((selector) => {
      const el = document.querySelector(selector);
      if (!el) return true;
      const r = el.getBoundingClientRect();
      return r.top < 0 || r.left < 0 || r.bottom > innerHeight + 0.5 || r.right > innerWidth + 0.5 || r.height === 0;
    });
    window.scrollTo(0, 10000);
    const scrolled = window.scrollY;
    window.scrollTo(0, 0);
    return {
      scrollHeight: root.scrollHeight,
      scrollWidth: root.scrollWidth,
      bodyOverflow: getComputedStyle(document.body).overflow,
      scrolled,
      outside,
    };
  }, selectors);
  expect('page taller or wider than the window', report.scrollHeight <= WINDOW.height && report.scrollWidth <= WINDOW.width,
    JSON.stringify(report));
  expect('page scrolled', report.scrolled === 0, JSON.stringify(report));
  expect('outside the window or missing', report.outside.length === 0, report.outside.join(', '));
}

/** Computed box sizes and styles, in CSS pixels (1 rem = 16 px). */
async function measure(page, selector, props) {
  return page.evaluate(
    ({ selector, props }) => {
      const el = document.querySelector(selector);
      if (!el) return null;
      const r = el.getBoundingClientRect();
      const style = getComputedStyle(el);
      const out = { width: Math.round(r.width * 100) / 100, height: Math.round(r.height * 100) / 100 };
      for (const p of props) out[p] = style.getPropertyValue(p);
      return out;
    },
    { selector, props },
  );
}

async function expectSizes(page, table) {
  for (const [selector, expected] of table) {
    const got = await measure(page, selector, Object.keys(expected).filter((k) => k !== 'width' && k !== 'height' && k !== 'maxWidth'));
    expect(`${selector} missing`, got !== null);
    for (const [key, value] of Object.entries(expected)) {
      if (key === 'maxWidth') {
        expect(`${selector} wider than ${value}px`, got.width <= value, `${got.width}`);
        continue;
      }
      const same = typeof value === 'number' ? Math.abs(got[key] - value) < 0.5 : String(got[key]) === value;
      expect(`${selector} ${key}`, same, `expected ${value}, got ${got[key]}`);
    }
  }
}

async function settle(page) {
  await page.evaluate(async () => {
    await document.fonts.ready;
    await Promise.all(
      [...document.querySelectorAll('[style*="background-image"]')].map((el) => {
        const url = /url\("(.*)"\)/.exec(el.style.backgroundImage)?.[1];
        if (!url) return undefined;
        const img = new Image();
        img.src = url;
        return img.decode().catch(() => undefined);
      }),
    );
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
  // Let transitions (.1 s to .2 s) finish before a picture is taken.
  await page.waitForTimeout(350);
}

async function shot(page, name) {
  await settle(page);
  await page.screenshot({ path: join(SHOTS, `${name}.png`) });
}

async function openPage(context, base, scenario) {
  const page = await context.newPage();
  await page.addInitScript(installFakeHost, { accountUrl: base, ...scenario });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(`${base}/`);
  return { page, problems };
}

async function main() {
  await mkdir(SHOTS, { recursive: true });
  const server = await startServer(join(UI, 'dist'));
  const profile = await mkdtemp(join(tmpdir(), 'orlix-ui-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: WINDOW,
    deviceScaleFactor: 1,
  });
  try {
    await run(context, server.base);
  } finally {
    await context.close();
    await server.close();
    await rm(profile, { recursive: true, force: true });
  }
}

async function run(context, base) {
  await step('sign-in screen', async () => {
    const { page, problems } = await openPage(context, base, { session: null, checks: [CHECK.current] });
    await page.waitForSelector('.signin-card');
    await expectFitsWindow(page, ['.signin-card', '.signin-submit', '.signin-register']);
    await expectSizes(page, [
      ['.signin-card', { width: 340, 'padding-top': '40px', 'padding-left': '36px', 'background-color': 'rgb(22, 24, 28)' }],
      ['.signin-title', { 'font-size': '28px', color: 'rgb(200, 169, 110)', 'font-weight': '700' }],
      ['.field label', { 'font-size': '12px', 'text-transform': 'uppercase', 'font-weight': '500' }],
      ['#email', { 'padding-top': '9px', 'padding-left': '12px', 'background-color': 'rgb(30, 33, 38)' }],
      ['.signin-submit', { width: 266, 'font-weight': '600', 'padding-top': '10px' }],
    ]);
    const focused = await page.evaluate(() => document.activeElement?.id);
    expect('e-mail field focused', focused === 'email', `${focused}`);
    await shot(page, 'sign-in');
    await page.click('.signin-submit');
    await page.waitForSelector('.signin-error');
    await expectFitsWindow(page, ['.signin-card', '.signin-error', '.signin-register']);
    await expectSizes(page, [['.signin-error', { color: 'rgb(224, 92, 92)' }]]);
    await page.mouse.move(0, 0);
    await shot(page, 'sign-in-error');

    // A sign-in that does not answer holds the card in its busy state.
    await page.evaluate(() => {
      const host = window.__ORLIX__;
      const invoke = host.invoke.bind(host);
      host.invoke = (cmd, args) => (cmd === 'login' ? new Promise(() => undefined) : invoke(cmd, args));
    });
    await page.click('.signin-submit');
    await page.waitForFunction(() => document.querySelector('.signin-submit')?.textContent === 'Signing in…');
    await expectSizes(page, [
      ['#email', { opacity: '0.5' }],
      ['#password', { opacity: '0.5' }],
      ['.signin-submit', { opacity: '0.6', cursor: 'pointer' }],
    ]);
    expect('page errors', problems.length === 0, problems.join('; '));
    await page.close();
  });

  const { page, problems } = await openPage(context, base, { session: SESSION, checks: [CHECK.notInstalled] });

  await step('home with news', async () => {
    await page.waitForSelector('.news-featured');
    await page.waitForFunction(() => document.querySelector('.play-button')?.textContent === 'Download');
    await expectFitsWindow(page, ['.home-footer', '.play-button', '.signout-button', '.icon-button', '.news-featured']);
    const footer = await page.$eval('.home-footer', (el) => el.getBoundingClientRect().bottom);
    expect('footer at the bottom of the window', Math.abs(footer - WINDOW.height) < 0.5, `${footer}`);
    const bodyScrolls = await page.$eval('.home-body', (el) => el.scrollHeight > el.clientHeight && getComputedStyle(el).overflowY === 'auto');
    expect('news body scrolls inside itself', bodyScrolls);
    await expectSizes(page, [
      ['.home-footer', { 'padding-top': '10px', 'padding-left': '16px', 'background-color': 'rgb(22, 24, 28)' }],
      ['.play-button', { 'font-size': '15px', 'padding-left': '44px', 'text-transform': 'uppercase', color: 'rgb(14, 15, 17)' }],
      ['.news-featured .news-picture', { height: 200 }],
      ['.news-card .news-picture', { height: 110 }],
      ['.news-featured .news-title', { 'font-size': '18px', 'font-weight': '700' }],
      ['.news-card .news-title', { 'font-size': '13px', 'font-weight': '600' }],
      ['.news-card .news-excerpt', { 'font-size': '11px', '-webkit-line-clamp': '2' }],
      ['.news-featured .news-tag', { 'font-size': '10px', 'padding-top': '3px', 'padding-left': '7px', color: 'rgb(200, 169, 110)' }],
      ['.news-card .news-tag', { color: 'rgb(94, 194, 183)' }],
      ['.signout-button', { 'font-size': '12px', 'padding-top': '6px', 'padding-left': '10px' }],
    ]);
    const columns = await page.$eval('.news-grid', (el) => getComputedStyle(el).gridTemplateColumns.split(' ').length);
    expect('three columns', columns === 3, `${columns}`);
    await shot(page, 'home-news');
  });

  await step('downloading', async () => {
    await page.click('.play-button');
    await page.waitForFunction(() => document.querySelector('.play-button')?.textContent === 'Downloading…');
    await page.evaluate(() =>
      window.__fakeHost.emit('update_progress', {
        phase: 'downloading',
        progress: 455,
        total: 1000,
        message: 'Downloading 1.2.0 base archive (windows/1.2.0/base.zip, 1.4 GiB)',
      }),
    );
    await page.waitForFunction(() => document.querySelector('.progress-percent')?.textContent === '46%');
    await expectFitsWindow(page, ['.home-footer', '.progress', '.progress-percent', '.signout-button']);
    await settle(page);
    await expectSizes(page, [
      ['.progress-label', { maxWidth: 180, 'font-size': '11px', 'text-overflow': 'ellipsis', 'white-space': 'nowrap' }],
      ['.progress-track', { width: 120, height: 4, 'background-color': 'rgb(30, 33, 38)' }],
      ['.progress-fill', { width: 55.2 }],
      ['.progress-percent', { width: 32, 'text-align': 'right' }],
      ['.play-button', { opacity: '0.5', cursor: 'not-allowed' }],
    ]);
    await shot(page, 'downloading');
  });

  await step('up to date', async () => {
    await page.evaluate((current) => {
      window.__fakeHost.setChecks([current]);
      window.__fakeHost.emit('update_progress', { phase: 'done', progress: 0, total: 0, message: '' });
    }, CHECK.current);
    await page.waitForFunction(() => document.querySelector('.status-line')?.textContent === 'Up to date — v1.2.0');
    await page.waitForFunction(() => document.querySelector('.play-button')?.textContent === 'Play');
    await expectFitsWindow(page, ['.home-footer', '.status-line']);
    await expectSizes(page, [['.status-line', { 'font-size': '12px', color: 'rgb(122, 127, 138)' }]]);
    await shot(page, 'up-to-date');
  });

  await step('article', async () => {
    await page.click('.news-grid .news-card:nth-child(2)');
    await page.waitForSelector('.article-hero');
    await expectFitsWindow(page, ['.article-bar', '.article-hero', '.home-footer']);
    await expectSizes(page, [
      ['.article-hero', { height: 220, width: 900 }],
      ['.article-title', { 'font-size': '20px', color: 'rgb(255, 255, 255)' }],
      ['.article-body', { 'padding-top': '20px', 'padding-left': '24px', 'padding-bottom': '32px' }],
      ['.article-body p', { 'font-size': '13px', 'line-height': '22.75px' }],
      ['.article-bar', { 'padding-top': '8px', 'padding-left': '12px' }],
      ['.back-button', { 'font-size': '13px' }],
      ['.back-button svg', { width: 14, height: 14 }],
      ['.home-body-article', { 'padding-top': '0px', 'overflow-y': 'hidden' }],
    ]);
    const scrolls = await page.$eval('.article-scroll', (el) => el.scrollHeight > el.clientHeight);
    expect('article scrolls by itself', scrolls);
    const paragraphs = await page.$$eval('.article-body p', (ps) => ps.length);
    expect('six paragraphs', paragraphs === 6, `${paragraphs}`);
    await shot(page, 'article');
    await page.click('.back-button');
    await page.waitForSelector('.news-featured');
  });

  await step('settings', async () => {
    await page.click('.icon-button');
    await page.waitForSelector('.version-badge');
    await expectFitsWindow(page, ['.settings-panel', '.settings-actions', '.switch']);
    await expectSizes(page, [
      ['.settings-backdrop', { width: 900, height: 560, 'background-color': 'rgba(0, 0, 0, 0.6)' }],
      ['.settings-panel', { width: 420 }],
      ['.switch', { width: 40, height: 22, 'background-color': 'rgb(200, 169, 110)' }],
      ['.switch-knob', { width: 16, height: 16, 'background-color': 'rgb(255, 255, 255)' }],
      ['.settings-section-title', { 'font-size': '11px', 'font-weight': '600', 'text-transform': 'uppercase' }],
      ['.settings-hint', { 'font-size': '11px' }],
      // Labels in the muted colour, as hints are; the account name stays main text.
      ['.settings-section .field label', { 'font-size': '14px', color: 'rgb(122, 127, 138)' }],
      ['#auto-update-label', { 'font-size': '14px', color: 'rgb(122, 127, 138)' }],
      ['.settings-account', { color: 'rgb(232, 234, 237)' }],
    ]);
    await shot(page, 'settings');
    await page.mouse.click(20, 20);
    await page.waitForSelector('.settings-backdrop', { state: 'detached' });
  });

  await step('launch error', async () => {
    await page.evaluate(() => {
      const host = window.__ORLIX__;
      const invoke = host.invoke.bind(host);
      host.invoke = (cmd, args) =>
        cmd === 'launch_game'
          ? Promise.reject('Failed to launch game: The system cannot find the file specified. (os error 2) C:\\Games\\Orlix\\client\\Orlix.exe')
          : invoke(cmd, args);
    });
    await page.click('.play-button');
    await page.waitForSelector('.status-error');
    await expectFitsWindow(page, ['.home-footer', '.status-error', '.signout-button']);
    await expectSizes(page, [
      ['.status-error', { width: 280, color: 'rgb(224, 92, 92)', 'text-overflow': 'ellipsis', 'white-space': 'nowrap' }],
    ]);
    await shot(page, 'launch-error');
    expect('page errors', problems.length === 0, problems.join('; '));
  });
  await page.close();

  await step('news placeholders', async () => {
    const { page, problems } = await openPage(context, base, {
      session: SESSION,
      checks: [CHECK.current],
      accountUrl: `${base}/silent`,
    });
    await page.waitForSelector('[data-testid="news-placeholder"]');
    await expectFitsWindow(page, ['.placeholder-featured', '.home-footer']);
    await expectSizes(page, [
      ['.shimmer-picture-featured', { height: 200, 'animation-duration': '1.8s', 'animation-iteration-count': 'infinite' }],
      ['.shimmer-picture-card', { height: 110 }],
      ['.placeholder-featured .shimmer-line:nth-child(2)', { width: 613.44, height: 12, 'border-radius': '4px' }],
    ]);
    await shot(page, 'news-loading');
    expect('page errors', problems.length === 0, problems.join('; '));
    await page.close();
  });

  await step('article placeholder', async () => {
    const { page, problems } = await openPage(context, base, { session: SESSION, checks: [CHECK.current] });
    // The article's request never answers, so its placeholder stays.
    await page.route('**/api/news/story-1', () => undefined);
    await page.waitForSelector('.news-featured');
    await page.click('.news-featured');
    await page.waitForSelector('[data-testid="article-placeholder"]');
    await expectFitsWindow(page, ['.article-bar', '.shimmer-hero', '.home-footer']);
    await expectSizes(page, [
      ['.shimmer-hero', { height: 220, width: 900, 'border-radius': '4px', 'animation-duration': '1.8s' }],
      ['.article-body .placeholder-paragraph .shimmer-line:nth-child(3)', { width: 553.8, height: 12 }],
    ]);
    await shot(page, 'article-loading');
    expect('page errors', problems.length === 0, problems.join('; '));
    await page.close();
  });

  // The page retries a failed news request three times (2 + 4 + 8 s) before
  // it gives up, so both failures are waited for side by side.
  await step('news and article failures', async () => {
    const newsDown = async () => {
      const { page, problems } = await openPage(context, base, {
        session: SESSION,
        checks: [CHECK.current],
        accountUrl: `${base}/down`,
      });
      await page.waitForSelector('.news-failed', { timeout: 30000 });
      expect('news failure text', (await page.textContent('.news-failed')) === 'Could not load news.');
      await expectFitsWindow(page, ['.news-failed', '.home-footer']);
      await expectSizes(page, [['.news-failed', { color: 'rgb(224, 92, 92)' }]]);
      await shot(page, 'news-failed');
      expect('page errors', problems.length === 0, problems.join('; '));
      await page.close();
    };
    const articleDown = async () => {
      const { page, problems } = await openPage(context, base, { session: SESSION, checks: [CHECK.current] });
      await page.route('**/api/news/story-1', (route) => route.fulfill({ status: 503, body: 'down' }));
      await page.waitForSelector('.news-featured');
      await page.click('.news-featured');
      await page.waitForSelector('.article-failed', { timeout: 30000 });
      expect('article failure text', (await page.textContent('.article-failed')) === 'Could not load article.');
      await expectFitsWindow(page, ['.article-bar', '.article-failed', '.home-footer']);
      await expectSizes(page, [['.article-failed', { color: 'rgb(224, 92, 92)', 'padding-top': '20px' }]]);
      await shot(page, 'article-failed');
      expect('page errors', problems.length === 0, problems.join('; '));
      await page.close();
    };
    await Promise.all([newsDown(), articleDown()]);
  });

  await step('update banner', async () => {
    const { page, problems } = await openPage(context, base, {
      session: SESSION,
      launcherUpdate: true,
      checks: [CHECK.current],
    });
    await page.waitForSelector('.update-banner');
    await page.waitForSelector('.news-featured');
    await expectFitsWindow(page, ['.update-banner', '.update-banner button', '.home-footer']);
    await expectSizes(page, [
      ['.update-banner', { width: 900, position: 'fixed', top: '0px', 'padding-top': '6px', 'padding-left': '16px',
        'font-size': '13px', 'border-bottom-color': 'rgb(200, 169, 110)', 'border-bottom-width': '1px' }],
      ['.update-banner button', { 'font-weight': '600', 'padding-left': '10px', 'background-color': 'rgb(200, 169, 110)' }],
    ]);
    await shot(page, 'banner');
    expect('page errors', problems.length === 0, problems.join('; '));
    await page.close();
  });
}

await main();
console.log(`browser layout: ${passed} passed, ${failed} failed`);
console.log(`screenshots in ${SHOTS}`);
process.exit(failed === 0 ? 0 : 1);
