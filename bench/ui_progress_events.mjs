// How the home screen copes with a flood of update_progress events: the built
// page in Debian's Chromium, a fake host sending bursts of events as fast as it
// can, and the number of times the progress display is actually redrawn.
// Run after `npm run build` in ui/:  node bench/ui_progress_events.mjs [events]
import { createRequire } from 'node:module';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const UI = resolve(dirname(fileURLToPath(import.meta.url)), '../ui');
const { chromium } = createRequire(join(UI, 'package.json'))('playwright-core');
const { installFakeHost } = await import(join(UI, 'tests/browser/fakeHost.js'));
const { startServer } = await import(join(UI, 'tests/browser/server.mjs'));

const TOTAL = Number(process.argv[2] ?? 200000);
const BURST = 5000;

const server = await startServer(join(UI, 'dist'));
const profile = await mkdtemp(join(tmpdir(), 'orlix-bench-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
  viewport: { width: 900, height: 560 },
});
try {
  const page = await context.newPage();
  await page.addInitScript(installFakeHost, {
    accountUrl: server.base,
    session: { token: 't', username: 'u@example.com' },
    checks: [{ status: 'not_installed', local_version: '', latest_version: '1.0.0' }],
  });
  await page.goto(`${server.base}/`);
  await page.waitForFunction(() => document.querySelector('.play-button')?.textContent === 'Download');
  await page.click('.play-button');
  await page.waitForSelector('.progress-percent');

  const result = await page.evaluate(
    async ({ total, burst }) => {
      let draws = 0;
      const observer = new MutationObserver((records) => {
        if (records.some((r) => r.target.parentElement?.classList.contains('progress-percent') || r.target.classList?.contains('progress-percent'))) draws += 1;
      });
      observer.observe(document.querySelector('.progress'), { subtree: true, characterData: true, childList: true });
      let emitMs = 0;
      const started = performance.now();
      for (let sent = 0; sent < total; sent += burst) {
        const t0 = performance.now();
        for (let n = sent + 1; n <= sent + burst; n++) {
          window.__fakeHost.emit('update_progress', { phase: 'downloading', progress: n, total, message: `chunk ${n}` });
        }
        emitMs += performance.now() - t0;
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      }
      const wall = performance.now() - started;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
      observer.disconnect();
      return { emitMs, wall, draws, shown: document.querySelector('.progress-percent').textContent };
    },
    { total: TOTAL, burst: BURST },
  );
  console.log(`events sent:            ${TOTAL} in bursts of ${BURST}`);
  console.log(`handling time:          ${result.emitMs.toFixed(1)} ms (${(result.emitMs * 1000 / TOTAL).toFixed(2)} µs per event)`);
  console.log(`wall time with frames:  ${result.wall.toFixed(1)} ms`);
  console.log(`percentage redraws:     ${result.draws} (at most one per burst/frame: ${TOTAL / BURST})`);
  console.log(`final percentage shown: ${result.shown}`);
} finally {
  await context.close();
  await server.close();
  await rm(profile, { recursive: true, force: true });
}
