// The picture of the installed app's window in the README: Chromium with real windows on a virtual
// X display installs the built page as an app, opens a corpus photo with it as a file manager's
// "Open with" does, and the display's pixels under the app's window are saved, frame and all.
//   xvfb-run -s '-screen 0 1920x1080x24' node web/tools/app_window_screenshot.mjs [SITE] [OUT.png]
//   (defaults: build-web/site, docs/app-window.png; needs Debian's xvfb, x11-apps and netpbm)

import { execSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, serveFolder } from '../../tests/web/browser.mjs';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const [site = path.join(root, 'build-web/site'), out = path.join(root, 'docs/app-window.png')] = process.argv.slice(2);
const photo = path.join(root, 'tests/fixtures/corpus/photos/astronaut_portrait_512x512.jpg');
const width = 1740;

if (!process.env.DISPLAY) {
    console.error('No X display: run this under xvfb-run (see the first lines of this file).');
    process.exit(2);
}
const server = await serveFolder(path.resolve(site), 8064); // where scripts/web.sh serves it
const browser = await launchBrowser({ windowed: true });
try {
    const { context, page, cdp } = browser;
    const manifestId = `${server.origin}/`;
    await page.goto(manifestId);
    await page.waitForFunction(`navigator.serviceWorker.controller !== null`);
    await cdp.send('PWA.install', { manifestId });
    await cdp.send('PWA.changeAppUserSettings', { manifestId, displayMode: 'standalone' }); // a window, not a tab

    const launched = context.waitForEvent('page');
    await cdp.send('PWA.launchFilesInApp', { manifestId, files: [photo] });
    const app = await launched;
    await app.waitForFunction(`document.getElementById('status-text').textContent === 'Processed'
                               && document.getElementById('crop-help').textContent.startsWith('astronaut')`);
    await app.evaluate(`document.getElementById('status-time').textContent = ''`); // varies from run to run
    // The window `width` wide and as high as the page and the window's title bar: short first, so
    // that the page's height is its content's.
    const appSession = await context.newCDPSession(app);
    const { windowId } = await appSession.send('Browser.getWindowForTarget');
    await appSession.send('Browser.setWindowBounds', { windowId, bounds: { left: 0, top: 0, width, height: 400 } });
    await app.waitForTimeout(500);
    const height = await app.evaluate(`document.documentElement.scrollHeight + outerHeight - innerHeight`);
    await appSession.send('Browser.setWindowBounds', { windowId, bounds: { left: 0, top: 0, width, height } });
    await app.waitForTimeout(1000); // the window's frame and the page repainted at the new size
    execSync(`set -o pipefail; xwd -root -silent | xwdtopnm 2>/dev/null | pamcut -left 0 -top 0 -width ${width} -height ${height} ` +
             `| pnmtopng > '${out}'`, { shell: '/bin/bash' });
    console.log(`${out}: ${width} x ${height}`);
} finally {
    await browser.close();
    await server.close();
}
