// The picture of the page in the README and docs/web.md: headless Chromium opens a corpus photo in
// the built page and photographs the whole page.
//   node web/tools/screenshot.mjs [SITE] [OUT.png] [WIDTH]     (defaults: build-web/site, docs/web-screenshot.png, 1700)

import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, serveFolder } from '../../tests/web/browser.mjs';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const [site = path.join(root, 'build-web/site'), out = path.join(root, 'docs/web-screenshot.png'), width = '1700'] =
    process.argv.slice(2);
const photo = path.join(root, 'tests/fixtures/corpus/photos/astronaut_portrait_512x512.jpg');

const server = await serveFolder(path.resolve(site));
// A short window first, so that the page's height is its content's.
const browser = await launchBrowser({ width: Number(width), height: 400 });
const { page } = browser;
try {
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(`document.documentElement.dataset.ready === 'true'`);
    await page.setInputFiles('#file', photo);
    await page.waitForFunction(`document.getElementById('status-text').textContent === 'Processed'`);
    await page.evaluate(`document.getElementById('status-time').textContent = ''`); // varies from run to run
    const height = await page.evaluate(`document.documentElement.scrollHeight`);
    await page.setViewportSize({ width: Number(width), height });
    writeFileSync(out, await page.screenshot());
    console.log(`${out}: ${width} x ${height}`);
} finally {
    await browser.close();
    await server.close();
}
