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
const browser = await launchBrowser();
try {
    for (const domain of ['Page', 'Runtime', 'DOM']) await browser.send(`${domain}.enable`);
    // A short window first, so that the page's height is its content's.
    await browser.send('Emulation.setDeviceMetricsOverride', { width: Number(width), height: 400, deviceScaleFactor: 1, mobile: false });
    await browser.send('Page.navigate', { url: `${server.origin}/` });
    await browser.until(`document.documentElement.dataset.ready === 'true'`);
    const { root: documentNode } = await browser.send('DOM.getDocument');
    const { nodeId } = await browser.send('DOM.querySelector', { nodeId: documentNode.nodeId, selector: '#file' });
    await browser.send('DOM.setFileInputFiles', { files: [photo], nodeId });
    await browser.until(`document.getElementById('status-text').textContent === 'Processed'`);
    await browser.evaluate(`document.getElementById('status-time').textContent = ''`); // varies from run to run
    const height = await browser.evaluate(`document.documentElement.scrollHeight`);
    await browser.send('Emulation.setDeviceMetricsOverride', { width: Number(width), height, deviceScaleFactor: 1, mobile: false });
    const { data } = await browser.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(out, Buffer.from(data, 'base64'));
    console.log(`${out}: ${width} x ${height}`);
} finally {
    await browser.close();
    await server.close();
}
