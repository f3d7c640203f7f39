// The page as an installed app, in headless Chromium: its manifest and installability, a photo that
// the system hands to the installed app, a picture pasted from the clipboard, a new version that
// waits for "Reload", and a second start with the server gone that still converts.
//   node --test tests/web/app.test.mjs
//   (VEXLO_SITE=<site folder, default build-web/site>, VEXLO_CLI=<vexlo, default build-test/vexlo>)

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launchBrowser, serveFolder } from './browser.mjs';
import { decodePng } from './pictures.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '../..');
const builtSite = process.env.VEXLO_SITE ?? path.join(root, 'build-web/site');
const vexlo = process.env.VEXLO_CLI ?? path.join(root, 'build-test/vexlo');
const fixtures = path.join(root, 'tests/fixtures');
const astronaut = path.join(fixtures, 'corpus/photos/astronaut_portrait_512x512.jpg');
const notAPicture = path.join(fixtures, 'corpus/other/empty.jpg'); // the app is offered only its file types

// The site is served from a copy, which the update test changes as a new build would.
let work, site, server, browser, page, manifestId;
const problems = [];

before(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), 'vexlo-app-test-'));
    site = path.join(work, 'site');
    cpSync(builtSite, site, { recursive: true });
    server = await serveFolder(site);
    manifestId = `${server.origin}/`;
    browser = await launchBrowser({ width: 1700, height: 1000 });
    page = browser.page;
    watchForProblems(page);
});

after(async () => {
    await browser?.close();
    await server?.close();
    if (work) rmSync(work, { recursive: true, force: true });
});

function watchForProblems(anyPage) {
    anyPage.on('pageerror', error => problems.push(error.message));
    anyPage.on('console', message => message.type() === 'error' && problems.push(message.text()));
}

const ready = target => target.waitForFunction(`document.documentElement.dataset.ready === 'true'`);
const textOf = (target, id) => target.evaluate(`document.getElementById('${id}').textContent`);
const opened = (target, name) =>
    target.waitForFunction(`document.getElementById('crop-help').textContent.startsWith(${JSON.stringify(`${name}:`)})
                            && document.getElementById('status-text').textContent === 'Processed'`);
const messageShown = target => target.waitForFunction(`!document.getElementById('message').hidden`);
// The page is controlled by the service worker once everything is in its cache.
const offlineReady = target => target.waitForFunction(`navigator.serviceWorker.controller !== null`);

// What vexlo writes for the same picture at its actual size and crop, with its defaults (the
// settings the page starts with).
function vexloPrg(input, crop) {
    const out = path.join(work, `vexlo-${Date.now()}.prg`);
    execFileSync(vexlo, ['convert', input, '--fit', 'actual', '--crop', crop, '-q', '-o', out]);
    return new Uint8Array(readFileSync(out));
}

// The page's .prg of the open picture at 1:1 with the default settings, and the crop it shows.
async function saveAtOneToOne(target) {
    await target.click('#defaults');
    await target.focus('#crop');
    await target.keyboard.press('1');
    await target.waitForFunction(`!document.documentElement.dataset.converting`);
    const shown = await textOf(target, 'status-crop');
    const crop = shown.match(/^Crop (-?\d+,-?\d+)$/)?.[1];
    assert.ok(crop, `a crop at 1:1, not ${shown}`);
    const begun = target.waitForEvent('download');
    await target.click('#save-prg');
    const download = await begun;
    return { crop, prg: new Uint8Array(readFileSync(await download.path())) };
}

test('the manifest is valid, the app installable and installed with its file types', async () => {
    await page.goto(manifestId);
    await ready(page);
    await offlineReady(page);
    assert.equal(await page.evaluate(`document.getElementById('update').hidden`), true, 'no new version on a first visit');
    // The cache holds every file of the site but the worker itself, which the browser keeps.
    const cached = await page.evaluate(async () => {
        const [name] = await caches.keys();
        return (await (await caches.open(name)).keys()).map(request => new URL(request.url).pathname.slice(1));
    });
    const files = readdirSync(site, { recursive: true }).map(name => name.split(path.sep).join('/'))
        .filter(name => statSync(path.join(site, name)).isFile() && name !== 'service-worker.js');
    assert.deepEqual(cached.sort(), ['', ...files].sort());

    const { installabilityErrors } = await browser.cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const { url, errors, data } = await browser.cdp.send('Page.getAppManifest');
    assert.equal(url, `${server.origin}/manifest.webmanifest`);
    assert.deepEqual(errors, []);

    // Every icon is a PNG of its stated size, drawn in the site; one is maskable.
    const manifest = JSON.parse(data);
    assert.equal(manifest.display, 'standalone');
    for (const icon of manifest.icons) {
        const picture = decodePng(readFileSync(path.join(site, icon.src)), icon.src);
        assert.equal(`${picture.width}x${picture.height}`, icon.sizes, icon.src);
    }
    assert.ok(manifest.icons.some(icon => icon.purpose === 'maskable' && icon.sizes === '512x512'));
    assert.ok(manifest.icons.some(icon => icon.purpose === 'any' && icon.sizes === '512x512'));

    await browser.cdp.send('PWA.install', { manifestId });
    const { fileHandlers } = await browser.cdp.send('PWA.getOsAppState', { manifestId });
    assert.deepEqual(fileHandlers.flatMap(handler => handler.accepts.map(accept => accept.mediaType)).sort(),
                     ['image/bmp', 'image/jpeg', 'image/png']);
});

// "Open with Vexlo Converter": the system starts the installed app with the file in its launch queue.
async function launchWithFile(file) {
    const launched = browser.context.waitForEvent('page');
    await browser.cdp.send('PWA.launchFilesInApp', { manifestId, files: [file] });
    const appPage = await launched;
    watchForProblems(appPage);
    await ready(appPage);
    return appPage;
}

test('a photo handed to the installed app opens and converts; a file that is no picture is refused', async () => {
    const appPage = await launchWithFile(astronaut);
    await opened(appPage, 'astronaut_portrait_512x512.jpg');
    const { crop, prg } = await saveAtOneToOne(appPage);
    assert.deepEqual(prg, vexloPrg(astronaut, crop));
    await appPage.close();

    const refusing = await launchWithFile(notAPicture);
    await messageShown(refusing);
    assert.match(await textOf(refusing, 'message'), /^empty\.jpg is not a picture/);
    assert.equal(await refusing.evaluate(`document.getElementById('save-prg').disabled`), true);
    await refusing.close();
});

test('a picture pasted from the clipboard opens; pasted text is refused with a message', async () => {
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
    // The astronaut as a lossless PNG on the clipboard, as an image editor's Copy leaves it.
    const jpeg = readFileSync(astronaut).toString('base64');
    await page.evaluate(async jpeg => {
        const photo = await createImageBitmap(await (await fetch(`data:image/jpeg;base64,${jpeg}`)).blob(),
                                              { colorSpaceConversion: 'none' });
        const canvas = new OffscreenCanvas(photo.width, photo.height);
        canvas.getContext('2d').drawImage(photo, 0, 0);
        const png = await canvas.convertToBlob({ type: 'image/png' });
        await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
    }, jpeg);
    await page.focus('#crop');
    await page.keyboard.press('Control+V');
    await page.waitForFunction(`document.getElementById('status-text').textContent === 'Processed'
                                && document.getElementById('crop-help').textContent.endsWith(': 512 x 512')`);
    const { crop, prg } = await saveAtOneToOne(page);
    assert.deepEqual(prg, vexloPrg(astronaut, crop));

    await page.evaluate(() => navigator.clipboard.writeText('not a picture'));
    await page.keyboard.press('Control+V');
    await messageShown(page);
    assert.match(await textOf(page, 'message'), /^The clipboard holds no picture/);
    assert.equal(await textOf(page, 'crop-help'), 'image.png: 512 x 512', 'the picture stays');
});

test('a new version waits for Reload: until then the page keeps every file of the old one', async () => {
    const marker = '/* the next version */';
    appendFileSync(path.join(site, 'style.css'), `\n${marker}\n`);
    const worker = path.join(site, 'service-worker.js');
    writeFileSync(worker, readFileSync(worker, 'utf8').replace(/const SiteVersion = '[^']*'/, `const SiteVersion = 'next'`));
    const styleHasMarker = () => page.evaluate(async marker => (await (await fetch('style.css')).text()).includes(marker), marker);

    await page.reload(); // the browser looks for a new service worker on every start
    await ready(page);
    await page.waitForFunction(`!document.getElementById('update').hidden`);
    assert.match(await textOf(page, 'update'), /A new version of Vexlo Converter is ready/);
    assert.equal(await styleHasMarker(), false, 'the old version\'s files until the reload');

    const reloaded = page.waitForEvent('load');
    await page.click('#update-reload');
    await reloaded;
    await ready(page);
    assert.equal(await page.evaluate(`document.getElementById('update').hidden`), true);
    assert.equal(await styleHasMarker(), true, 'the new version\'s files after it');
    assert.deepEqual(await page.evaluate(`caches.keys()`), ['vexlo-site-next'], 'the old version\'s cache is gone');
});

test('with the server stopped the app starts again and converts', async () => {
    await offlineReady(page);
    await server.close();
    await assert.rejects(fetch(`${server.origin}/`), 'the server is gone');
    await page.reload();
    await ready(page);
    await page.setInputFiles('#file', astronaut);
    await opened(page, 'astronaut_portrait_512x512.jpg');
    const { crop, prg } = await saveAtOneToOne(page);
    assert.deepEqual(prg, vexloPrg(astronaut, crop));
});

test('nothing went wrong in any window of the app', () => {
    assert.deepEqual(problems, []);
});
