// Speed of the page in headless Chromium (run through bench/web.sh, which makes the big photo):
//   - Process of a crop in WebAssembly, per dither mode (the page's own conversions, in its worker; key
//     presses that come during one are taken together, so there are fewer runs than presses);
//   - from a tone slider's input event to the repainted pictures (and the conversion's part), and how
//     many of those inputs took a frame (16 ms) or more to their next paint (the browser's Event Timing);
//   - opening a photo: from choosing the file to the converted crop painted.
//   node bench/web_page.mjs SITE_FOLDER BIG_PHOTO.jpg [SMALL_PHOTO]

import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, serveFolder } from '../tests/web/browser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [site, bigPhoto, smallPhoto = path.join(here, '../tests/fixtures/corpus/photos/astronaut_portrait_512x512.jpg')] =
    process.argv.slice(2);
if (!site || !bigPhoto) {
    console.error('usage: node bench/web_page.mjs SITE_FOLDER BIG_PHOTO.jpg [SMALL_PHOTO]');
    process.exit(2);
}

const server = await serveFolder(path.resolve(site));
const browser = await launchBrowser({ width: 1700, height: 1000 });
const { page } = browser;
const summary = values => {
    const sorted = [...values].sort((a, b) => a - b);
    const at = share => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
    return `min ${sorted[0].toFixed(2)} ms, median ${at(0.5).toFixed(2)} ms, 95% ${at(0.95).toFixed(2)} ms, ` +
           `max ${sorted.at(-1).toFixed(2)} ms (${sorted.length} runs)`;
};

try {
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(`document.documentElement.dataset.ready === 'true'`);
    // The page's measures ("vexlo-convert", "vexlo-update", "vexlo-open") and slow inputs, kept as
    // they come (the page clears its measures now and then).
    await page.evaluate(`(() => {
        window.slowEvents = [];
        window.measures = { 'vexlo-convert': [], 'vexlo-update': [], 'vexlo-open': [] };
        new PerformanceObserver(list => window.slowEvents.push(...list.getEntries().map(e => e.name + ' ' + e.duration)))
            .observe({ type: 'event', durationThreshold: 16, buffered: false });
        new PerformanceObserver(list => list.getEntries().forEach(e => window.measures[e.name]?.push([e.duration, e.detail])))
            .observe({ type: 'measure' });
    })()`);
    // The worker converts beside the page: the measures are read once it has done all it was asked.
    const settled = () => page.waitForFunction(`!document.documentElement.dataset.converting`, null, { timeout: 60000 });
    const measured = async name => {
        await settled();
        return page.evaluate(`window.measures['${name}'].map(([duration]) => duration)`);
    };
    const forget = () => page.evaluate(`Object.values(window.measures).forEach(list => list.length = 0)`);

    const open = async file => {
        const before = await page.evaluate(`window.measures['vexlo-open'].length`);
        await page.setInputFiles('#file', file);
        const opened = await page.waitForFunction(
            `window.measures['vexlo-open'].length > ${before} && window.measures['vexlo-open'].at(-1)`, null, { timeout: 60000 });
        return opened.jsonValue();
    };

    // Process: the page's own conversions of the small photo's crop, per dither mode, each started by
    // a key press on a tone slider.
    await open(path.resolve(smallPhoto));
    console.log('Process of a 144 x 168 crop in WebAssembly (the module\'s convert, with copying in and out):');
    for (const dither of ['custom', 'ordered1', 'ordered2', 'none', 'fitted']) {
        await page.evaluate(`document.querySelector('input[name=dither][value=${dither}]').click()`);
        await page.evaluate(`document.querySelector('input[name=green]').focus()`);
        for (let i = 0; i < 20; ++i) await page.keyboard.press('ArrowRight'); // warm
        await settled();
        await forget();
        for (let i = 0; i < 100; ++i) await page.keyboard.press(i % 2 ? 'PageDown' : 'PageUp');
        console.log(`  ${dither.padEnd(9)} ${summary(await measured('vexlo-convert'))}`);
    }
    await page.evaluate(`document.querySelector('input[name=dither][value=ordered2]').click()`);

    // Slider to repaint: key presses on the red slider, each an input event that converts and paints.
    await page.evaluate(`document.querySelector('input[name=red]').focus()`);
    for (let i = 0; i < 20; ++i) await page.keyboard.press('ArrowRight'); // warm
    await settled();
    await forget();
    await page.evaluate(`window.slowEvents.length = 0`);
    for (let i = 0; i < 150; ++i) await page.keyboard.press(i % 2 ? 'PageDown' : 'PageUp');
    await new Promise(resolve => setTimeout(resolve, 500)); // let the last events' timings arrive
    const updates = await measured('vexlo-update');
    const converts = await measured('vexlo-convert');
    const slow = await page.evaluate(`window.slowEvents`);
    console.log('Slider input event to the five pictures repainted:');
    console.log(`  ${summary(updates)}`);
    console.log(`  of which the conversion: ${summary(converts)}`);
    console.log(`  events 16 ms or more from input to the next paint: ${slow.length}${slow.length ? ` (${slow.join(', ')})` : ''}`);

    // Opening the big photo, several times.
    const opens = [];
    let size = '';
    for (let i = 0; i < 5; ++i) {
        const [duration, detail] = await open(path.resolve(bigPhoto));
        opens.push(duration);
        size = detail;
    }
    console.log(`Opening a ${size} JPEG until its converted crop is painted:`);
    console.log(`  ${summary(opens)}`);
} finally {
    await browser.close();
    await server.close();
}
