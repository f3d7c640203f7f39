// The page while a slider is dragged, in headless Chromium: for each dither mode, the red slider's
// thumb is dragged across and back with the mouse (a move every 16 ms, as a hand drags it), and the
// page reports
//   - slider to repaint: from an input event to the five pictures repainted with it (the page's
//     "vexlo-update" measures; inputs taken together with an earlier one count from the earliest);
//   - the longest task of the page's main thread meanwhile (a task at least 50 ms long is a long
//     task to the browser: their number), timed by how late a timer set every 5 ms comes (a timer
//     rather than a busy loop of messages, which would take a core from the conversions);
//   - the conversions themselves (the worker's "vexlo-convert" measures).
//   node bench/web_drag.mjs SITE_FOLDER [PHOTO] [MOVES]    (bash scripts/web.sh --build makes the site)

import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, serveFolder } from '../tests/web/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [site, photo = path.join(here, '../tests/fixtures/corpus/photos/astronaut_portrait_512x512.jpg'), movesText = '120'] =
    process.argv.slice(2);
if (!site) {
    console.error('usage: node bench/web_drag.mjs SITE_FOLDER [PHOTO] [MOVES]');
    process.exit(2);
}
const moves = Number(movesText);

const summary = values => {
    if (values.length === 0) return 'none';
    const sorted = [...values].sort((a, b) => a - b);
    const at = share => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
    return `median ${at(0.5).toFixed(1)} ms, 95% ${at(0.95).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms ` +
           `(${sorted.length})`;
};
const settled = page => page.waitForFunction(`!document.documentElement.dataset.converting`, null, { timeout: 60000 });

const server = await serveFolder(path.resolve(site));
const browser = await launchBrowser({ width: 1700, height: 1000 });
const { page } = browser;
try {
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(`document.documentElement.dataset.ready === 'true'`);
    await page.evaluate(`(() => {
        window.measures = { 'vexlo-convert': [], 'vexlo-update': [] };
        new PerformanceObserver(list => list.getEntries().forEach(e => window.measures[e.name]?.push(e.duration)))
            .observe({ type: 'measure' });
        window.longTasks = [];
        new PerformanceObserver(list => window.longTasks.push(...list.getEntries().map(e => e.duration)))
            .observe({ type: 'longtask' });
        // A timer that sets the next: how late it comes is at least the task that ran meanwhile.
        const Interval = 5;
        window.longestGap = 0;
        let last = performance.now();
        const tick = () => {
            const now = performance.now();
            window.longestGap = Math.max(window.longestGap, now - last - Interval);
            last = now;
            if (window.ticking) setTimeout(tick, Interval);
        };
        window.startTicking = () => { window.ticking = true; last = performance.now(); setTimeout(tick, Interval); };
    })()`);
    await page.setInputFiles('#file', path.resolve(photo));
    await page.waitForFunction(`document.getElementById('status-text').textContent === 'Processed'`, null,
                               { timeout: 60000 });
    await settled(page);
    const box = await page.locator('input[name=red]').boundingBox();
    const y = box.y + box.height / 2;
    console.log(`Dragging the red slider (${moves} moves, one every 16 ms) over the crop of ${path.basename(photo)}:`);
    for (const dither of ['custom', 'ordered1', 'ordered2', 'none', 'fitted']) {
        await page.evaluate(`document.querySelector('input[name=dither][value=${dither}]').click()`);
        await settled(page);
        await page.evaluate(`(() => {
            Object.values(window.measures).forEach(list => list.length = 0);
            window.longTasks.length = 0;
            window.longestGap = 0;
            window.startTicking();
        })()`);
        await page.mouse.move(box.x + box.width / 2, y);
        await page.mouse.down();
        for (let i = 0; i < moves; ++i) {
            // Across the middle half of the track and back.
            const part = (i % 60) / 60, along = part < 0.5 ? part * 2 : 2 - part * 2;
            await page.mouse.move(box.x + box.width * (0.25 + 0.5 * along), y);
            await new Promise(resolve => setTimeout(resolve, 16));
        }
        await page.mouse.up();
        await settled(page);
        await new Promise(resolve => setTimeout(resolve, 100));
        const { updates, converts, longTasks, longestGap } = await page.evaluate(`(() => {
            window.ticking = false;
            return { updates: window.measures['vexlo-update'], converts: window.measures['vexlo-convert'],
                     longTasks: window.longTasks, longestGap: window.longestGap };
        })()`);
        console.log(`  ${dither.padEnd(9)} slider to repaint: ${summary(updates)}`);
        console.log(`  ${''.padEnd(9)} main thread: longest task ${longestGap.toFixed(1)} ms, ` +
                    `${longTasks.length} long tasks${longTasks.length ? ` (longest ${Math.max(...longTasks).toFixed(1)} ms)` : ''}`);
        console.log(`  ${''.padEnd(9)} conversions in the worker: ${summary(converts)}`);
    }
} finally {
    await browser.close();
    await server.close();
}
