// The page in headless Chromium, used as a person would: open a photo, move the crop, change a
// slider and a dither, download the files, and compare them with what vexlo makes from the same
// photo, crop and settings. Keyboard alone for the first run, the mouse for the second.
//   node --test tests/web/page.test.mjs
//   (VEXLO_SITE=<site folder, default build-web/site>, VEXLO_CLI=<vexlo, default build-test/vexlo>)

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { centreOf, launchBrowser, serveFolder } from './browser.mjs';
import { decodePng } from './pictures.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.join(here, '../..');
const site = process.env.VEXLO_SITE ?? path.join(root, 'build-web/site');
const vexlo = process.env.VEXLO_CLI ?? path.join(root, 'build-test/vexlo');
const fixtures = path.join(root, 'tests/fixtures');
const astronaut = path.join(fixtures, 'corpus/photos/astronaut_portrait_512x512.jpg');

let server, browser, page, work;
const requests = [];
const problems = [];

before(async () => {
    work = mkdtempSync(path.join(os.tmpdir(), 'vexlo-page-test-'));
    server = await serveFolder(site);
    browser = await launchBrowser({ width: 1700, height: 1000 });
    page = browser.page;
    browser.context.on('request', request => requests.push(request.url()));
    page.on('pageerror', error => problems.push(error.message));
    page.on('console', message => message.type() === 'error' && problems.push(message.text()));
    // Playwright intercepts file choosers while someone listens: from the start, as switching it on
    // at the last moment races with the key press that opens one.
    page.on('filechooser', () => {});
});

after(async () => {
    await browser?.close();
    await server?.close();
    if (work) rmSync(work, { recursive: true, force: true });
});

// The page converts in a task of its own after an input: the checks wait for it.
const settled = () => page.waitForFunction(`!document.documentElement.dataset.converting`);
const text = async id => {
    await settled();
    return page.evaluate(`document.getElementById('${id}').textContent`);
};
const focus = selector => page.focus(selector);
const pressKey = (key, { shift = false } = {}) => page.keyboard.press(shift ? `Shift+${key}` : key);

async function pressTimes(key, times, options) {
    for (let i = 0; i < times; ++i) await pressKey(key, options);
}

// A fingerprint of a canvas's pixels, to see that a picture changed.
const canvasSum = async id => (await settled(), page.evaluate(`(() => {
    const data = document.getElementById('${id}').getContext('2d').getImageData(0, 0, 144, 168).data;
    let sum = 0;
    for (let i = 0; i < data.length; ++i) sum = (sum * 31 + data[i]) >>> 0;
    return sum;
})()`));

async function openByKeyboard(file) {
    await focus('#open');
    const chooser = page.waitForEvent('filechooser');
    await pressKey('Enter');
    await (await chooser).setFiles(file);
}

const openByFileInput = file => page.setInputFiles('#file', file);

// Starts a download with a key press or a click and returns the file's bytes and suggested name.
async function download(start) {
    const begun = page.waitForEvent('download');
    await start();
    const file = await begun;
    return { name: file.suggestedFilename(), bytes: new Uint8Array(readFileSync(await file.path())) };
}

const downloadByKeyboard = id => download(async () => {
    await focus(`#${id}`);
    await pressKey('Enter');
});

// A press and release of the left button in the middle of the element, wherever the pointer was.
async function click(selector) {
    const { x, y } = await centreOf(page, selector);
    await page.mouse.click(x, y);
}

async function drag(selector, dx, dy) {
    const { x, y } = await centreOf(page, selector);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y + dy, { steps: 5 });
    await page.mouse.up();
}

// What vexlo writes for the same picture and options (from its default preset, as the page starts).
function vexloFiles(input, options) {
    const out = path.join(work, `vexlo-${Date.now()}`);
    execFileSync(vexlo, ['convert', input, ...options, '-q',
                         '-o', `${out}.prg`, '--raw', `${out}.raw`, '--png-final', `${out}.png`]);
    return {
        prg: new Uint8Array(readFileSync(`${out}.prg`)),
        raw: new Uint8Array(readFileSync(`${out}.raw`)),
        final: decodePng(readFileSync(`${out}.png`)).rgba,
        png: new Uint8Array(readFileSync(`${out}.png`)),
    };
}

test('the page starts with nothing to save and says what to do', async () => {
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(`document.documentElement.dataset.ready === 'true'`);
    assert.match(await text('status-text'), /^Open or drop a photo/);
    for (const id of ['save-prg', 'save-raw', 'save-png'])
        assert.equal(await page.evaluate(`document.getElementById('${id}').disabled`), true, id);
    assert.deepEqual(await page.evaluate(`[...document.querySelectorAll('input[name=dither]')].map(radio => radio.parentElement.textContent)`),
                     ['Custom Dither', 'Ordered Dither 1', 'Ordered Dither 2', 'None', 'Fitted']);
    // The controls show the best preset, vexlo's default: the fitted dither in colodore colours.
    assert.equal(await page.evaluate(`document.querySelector('input[name=dither]:checked').value`), 'fitted');
    assert.deepEqual(await page.evaluate(`[...document.querySelectorAll('input[name=palette]')].map(radio =>
        [radio.closest('fieldset').querySelector('legend').textContent, radio.parentElement.textContent, radio.checked])`),
                     [['Palette', 'Classic Palette', false], ['Palette', 'Colodore Palette', true],
                      ['Palette', 'Pepto Palette', false]]);
    // The five pictures: C64 pixels as sharp blocks, two screen pixels or more each way.
    assert.deepEqual(await page.evaluate(`['crop', 'c64', 'hires', 'overlay', 'final'].map(id => {
        const canvas = document.getElementById(id), box = canvas.getBoundingClientRect();
        return [canvas.width, canvas.height, box.width >= 288 && box.height >= 336, getComputedStyle(canvas).imageRendering];
    })`), Array(5).fill([144, 168, true, 'pixelated']));
});

test('About opens and closes from the keyboard', async () => {
    await focus('#about-open');
    await pressKey('Enter');
    assert.equal(await page.evaluate(`document.getElementById('about').open`), true);
    assert.equal(await text('about-name'), 'Quorb Converter');
    await pressKey('Escape');
    assert.equal(await page.evaluate(`document.getElementById('about').open`), false);
});

test('files that are no picture or too large are refused with a message', async () => {
    const cases = [
        ['corpus/other/text_starts_with_B.txt', /text_starts_with_B\.txt is not a picture this browser can open\./],
        ['corpus/other/empty.jpg', /empty\.jpg is not a picture/],
        ['corpus/jpeg/bomb_65500x65500_baseline.jpg', /bomb_65500x65500_baseline\.jpg is too large: 65500 x 65500 pixels/],
    ];
    for (const [file, message] of cases) {
        await openByFileInput(path.join(fixtures, file));
        await page.waitForFunction(`!document.getElementById('message').hidden`);
        assert.match(await text('message'), message);
        assert.equal(await page.evaluate(`document.getElementById('save-prg').disabled`), true);
    }
});

test('keyboard alone: open, the first picture is vexlo convert\'s; place the crop at 1:1, save the .prg', async () => {
    await openByKeyboard(astronaut);
    await page.waitForFunction(`document.getElementById('status-text').textContent === 'Processed'`);
    assert.equal(await text('message'), '', 'the last refusal is cleared');
    assert.equal(await text('status-crop'), 'Crop 12,0 of 168 x 168 (Fill)', 'opens filling the window, centred');
    const first = await downloadByKeyboard('save-prg');
    assert.deepEqual(first.bytes, vexloFiles(astronaut, []).prg, 'the same bytes as vexlo convert photo.jpg');

    await focus('#crop');
    await pressKey('1'); // 1:1, centred: 184,172
    assert.equal(await text('status-crop'), 'Crop 184,172');
    await pressTimes('ArrowRight', 8, { shift: true }); // the photo moves right: the window goes left
    await pressTimes('ArrowRight', 4);
    await pressTimes('ArrowDown', 5, { shift: true });
    await pressTimes('ArrowDown', 2);
    assert.equal(await text('status-crop'), 'Crop 100,120');

    const prg = await downloadByKeyboard('save-prg');
    assert.equal(prg.name, 'astronaut_portrait_512x512.prg');
    assert.deepEqual(prg.bytes, vexloFiles(astronaut, ['--fit', 'actual', '--crop', '100,120']).prg);
});

test('mouse: drag the photo, change a slider and the dither; every change repaints; the files match vexlo', async () => {
    await drag('#crop', 20, -30); // 2 screen pixels a C64 pixel: the window moves 10 left and 15 down
    assert.equal(await text('status-crop'), 'Crop 90,135');

    let before = await canvasSum('final');
    await focus('input[name=red]');
    await pressTimes('ArrowRight', 5);
    assert.equal(await page.evaluate(`document.querySelector('input[name=red]').value`), '5');
    assert.notEqual(await canvasSum('final'), before, 'the slider repainted the final picture');

    before = await canvasSum('final');
    await click('input[name=dither][value=custom]');
    assert.notEqual(await canvasSum('final'), before, 'the dither repainted the final picture');

    const expected = vexloFiles(astronaut, ['--fit', 'actual', '--crop', '90,135', '--red', '5', '--dither', 'custom']);
    const prg = await download(() => click('#save-prg'));
    const raw = await download(() => click('#save-raw'));
    const png = await download(() => click('#save-png'));
    assert.deepEqual(prg.bytes, expected.prg);
    assert.deepEqual(raw.bytes, expected.raw);
    assert.equal(raw.name, 'astronaut_portrait_512x512.raw');
    assert.equal(png.name, 'astronaut_portrait_512x512-final.png');
    const picture = decodePng(png.bytes);
    assert.deepEqual([picture.width, picture.height], [144, 168]);
    assert.deepEqual(picture.rgba, expected.final);
    assert.deepEqual(png.bytes, expected.png, 'the PNG is vexlo\'s file, byte for byte');
    // vexlo knows the page's PNG for its own and replaces it without --force.
    const saved = path.join(work, png.name);
    writeFileSync(saved, png.bytes);
    execFileSync(vexlo, ['convert', astronaut, '--crop', '0,0', '-q', '--png-final', saved]);
    assert.notDeepEqual(new Uint8Array(readFileSync(saved)), png.bytes, 'replaced');
});

// The colours of a canvas, as 0xRRGGBB numbers.
const canvasColours = async id => {
    await settled();
    return new Set(await page.evaluate(`(() => {
        const data = document.getElementById('${id}').getContext('2d').getImageData(0, 0, 144, 168).data;
        const colours = new Set();
        for (let i = 0; i < data.length; i += 4) colours.add(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
        return [...colours];
    })()`));
};

test('the palettes and the fitted dither: the pictures show their colours, the files are vexlo\'s', async () => {
    // Colodore's colours (colour/palettes.h); the classic palette shares only black and white with it.
    const colodore = [0x000000, 0xFFFFFF, 0x813338, 0x75CEC8, 0x8E3C97, 0x56AC4D, 0x2E2C9B, 0xEDF071,
                      0x8E5029, 0x553800, 0xC46C71, 0x4A4A4A, 0x7B7B7B, 0xA9FF9F, 0x706EEB, 0xB2B2B2];
    const outside = colours => [...colours].filter(colour => !colodore.includes(colour));
    for (const id of ['c64', 'hires', 'overlay', 'final'])
        assert.deepEqual(outside(await canvasColours(id)), [], `${id} in Colodore colours from the start`);

    let before = await canvasSum('final');
    await focus('input[name=palette]:checked'); // by keyboard: the arrow key picks the one before, Classic
    await pressKey('ArrowUp');
    assert.equal(await page.evaluate(`document.querySelector('input[name=palette]:checked').value`), 'classic');
    assert.notEqual(await canvasSum('final'), before, 'the palette repainted the final picture');
    assert.notDeepEqual(outside(await canvasColours('c64')), [], 'classic colours');
    await pressKey('ArrowDown');
    assert.equal(await page.evaluate(`document.querySelector('input[name=palette]:checked').value`), 'colodore');

    before = await canvasSum('final');
    const yuvDisabled = () => page.evaluate(`['rgbDistance', 'skipYuvReduction'].map(name =>
        document.querySelector('input[name=' + name + ']').disabled)`);
    assert.deepEqual(await yuvDisabled(), [false, false], 'the custom dither uses the YUV options');
    await click('input[name=dither][value=fitted]');
    assert.notEqual(await canvasSum('final'), before, 'the fitted dither repainted the final picture');
    assert.deepEqual(await yuvDisabled(), [true, true], 'the fitted dither greys them out');
    assert.equal(await text('status-text'), 'Processed');

    const expected = vexloFiles(astronaut, ['--fit', 'actual', '--crop', '90,135', '--red', '5']);
    const prg = await download(() => click('#save-prg'));
    const png = await download(() => click('#save-png'));
    assert.deepEqual(prg.bytes, expected.prg);
    assert.deepEqual(decodePng(png.bytes).rgba, expected.final);
    assert.deepEqual(png.bytes, expected.png);
});

test('inputs that come before the conversion are converted once, with the last settings; a save converts first', async () => {
    await settled();
    // Five slider inputs and a click on Save Prg in one task, as when the fitted dither keeps the page busy.
    const prg = await download(() => page.evaluate(`(() => {
        window.conversionsBefore = performance.getEntriesByName('vexlo-convert').length;
        const red = document.querySelector('input[name=red]');
        for (const value of [3, 4, 5, 6, 7]) {
            red.value = value;
            red.dispatchEvent(new Event('input'));
        }
        document.getElementById('save-prg').click();
    })()`));
    await settled();
    assert.equal(await page.evaluate(`performance.getEntriesByName('vexlo-convert').length - window.conversionsBefore`), 1);
    assert.equal(await page.evaluate(`document.querySelector('input[name=red]').nextElementSibling.textContent`), '7');
    assert.deepEqual(prg.bytes, vexloFiles(astronaut, ['--fit', 'actual', '--crop', '90,135', '--red', '7']).prg);
});

// A fitted conversion runs in the worker for a good part of a second: a turn of the page's event loop
// later it is still under way (on the main thread it would have ended first), inputs are taken
// meanwhile, and a save waits for the conversion of the settings at the click.
test('conversions run beside the page: inputs are taken meanwhile, a save takes the settings shown', async () => {
    await settled();
    assert.equal(await page.evaluate(`document.querySelector('input[name=dither]:checked').value`), 'fitted');
    const prg = await download(() => page.evaluate(`(async () => {
        window.conversionsBefore = performance.getEntriesByName('vexlo-convert').length;
        const red = document.querySelector('input[name=red]');
        red.value = 11;
        red.dispatchEvent(new Event('input'));
        await new Promise(resolve => setTimeout(resolve));
        window.convertingAfterATurn = document.documentElement.dataset.converting === 'true' &&
                                      performance.getEntriesByName('vexlo-convert').length === window.conversionsBefore;
        red.value = 12;
        red.dispatchEvent(new Event('input'));
        window.shownMeanwhile = red.nextElementSibling.textContent;
        document.getElementById('save-prg').click();
    })()`));
    await settled();
    assert.equal(await page.evaluate('window.convertingAfterATurn'), true, 'still converting a turn later');
    assert.equal(await page.evaluate('window.shownMeanwhile'), '12', 'the input was taken during the conversion');
    assert.equal(await page.evaluate(`performance.getEntriesByName('vexlo-convert').length - window.conversionsBefore`), 2,
                 'the one under way and one of the last settings');
    assert.deepEqual(prg.bytes, vexloFiles(astronaut, ['--fit', 'actual', '--crop', '90,135', '--red', '12']).prg);
});

test('a photo dropped on the page opens, upright by its Exif orientation', async () => {
    const photo = path.join(fixtures, 'corpus/jpeg/exif_orientation6_coffee.jpg'); // 600 x 400, turned a quarter
    const { x, y } = await page.evaluate(`(() => {
        const box = document.getElementById('final').getBoundingClientRect();
        return { x: box.x + 10, y: box.y + 10 };
    })()`);
    // A drag of a file from outside the page: Playwright drags only within it, the DevTools protocol from anywhere.
    const data = { items: [], files: [photo], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await browser.cdp.send('Input.dispatchDragEvent', { type, x, y, data });
    await page.waitForFunction(`document.getElementById('crop-help').textContent.startsWith('exif_orientation6_coffee.jpg')`);
    assert.equal(await text('crop-help'), 'exif_orientation6_coffee.jpg: 400 x 600');
    assert.equal(await text('status-text'), 'Processed');
    await openByFileInput(astronaut); // back to the photo the next tests expect
    await page.waitForFunction(`document.getElementById('crop-help').textContent.startsWith('astronaut')`);
});

test('picture size: whole, fill and between keep converting, with vexlo --fit\'s crops', async () => {
    // The photo just opened: its crop lies where the page put it, so each size centres it.
    await click('[data-preset=fit]');
    assert.equal(await text('status-crop'), 'Crop 0,0 of 144 x 168 (Whole)'); // the whole photo on black
    await click('[data-preset=fill]');
    assert.equal(await text('status-crop'), 'Crop 12,0 of 168 x 168 (Fill)');
    await click('[data-preset="1:1"]');
    assert.equal(await text('zoom-text'), '1:1');
    assert.equal(await text('status-crop'), 'Crop 184,172');
    await focus('#zoom');
    await pressKey('Home');
    assert.equal(await text('status-crop'), 'Crop 0,0 of 144 x 168 (Whole)');
    await pressKey('ArrowRight'); // 1 %
    assert.equal(await text('zoom-text'), '1 %');
    assert.equal(await text('status-text'), 'Processed');
    const prg = await download(() => click('#save-prg'));
    assert.deepEqual(prg.bytes, vexloFiles(astronaut, ['--fit', '1', '--red', '12']).prg); // red as the tests before left it
});

test('Preview Only makes no files; Defaults puts every option back to the starting preset', async () => {
    await focus('input[name=previewOnly]');
    await pressKey('Space');
    assert.equal(await text('status-text'), 'C64 color conversion only');
    for (const id of ['save-prg', 'save-raw', 'save-png'])
        assert.equal(await page.evaluate(`document.getElementById('${id}').disabled`), true, id);

    await focus('#defaults');
    await pressKey('Enter');
    assert.equal(await text('status-text'), 'Processed');
    assert.deepEqual(await page.evaluate(`(() => {
        const value = name => document.querySelector('input[name=' + name + ']');
        const checked = name => document.querySelector('input[name=' + name + ']:checked').value;
        return [checked('dither'), checked('palette'), value('rgbDistance').checked,
                value('previewOnly').checked, ...['red', 'green', 'blue', 'brightness', 'contrast'].map(n => value(n).value)];
    })()`), ['fitted', 'colodore', true, false, '0', '0', '0', '0', '0']);
});

// A 24-bit BMP, bottom-up, of colourAt(x, y) = 0xRRGGBB.
function bmpFile(width, height, colourAt) {
    const rowBytes = (width * 3 + 3) & ~3;
    const bytes = Buffer.alloc(54 + rowBytes * height);
    bytes.write('BM', 0, 'latin1');
    bytes.writeUInt32LE(bytes.length, 2);
    bytes.writeUInt32LE(54, 10);
    bytes.writeUInt32LE(40, 14);
    bytes.writeInt32LE(width, 18);
    bytes.writeInt32LE(height, 22);
    bytes.writeUInt16LE(1, 26);
    bytes.writeUInt16LE(24, 28);
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x) {
            const colour = colourAt(x, y), at = 54 + (height - 1 - y) * rowBytes + x * 3;
            bytes[at] = colour & 0xFF;
            bytes[at + 1] = (colour >> 8) & 0xFF;
            bytes[at + 2] = (colour >> 16) & 0xFF;
        }
    return bytes;
}

test('a photo smaller than the window lies where vexlo puts it at every size, on crops vexlo takes', async () => {
    const small = path.join(work, 'small.bmp'); // 100 x 60: smaller than the window both ways
    writeFileSync(small, bmpFile(100, 60, (x, y) => (x * 2) << 16 | (y * 4) << 8 | ((x + y) & 0xFF)));
    await openByFileInput(small);
    await page.waitForFunction(`document.getElementById('crop-help').textContent.startsWith('small.bmp')`);
    // vexlo's own crop for each size when none is given, from its report.
    const vexloCrop = fit => {
        const report = JSON.parse(execFileSync(vexlo, ['convert', small, '--fit', fit, '--json', '-o',
                                                       path.join(work, `small-${fit}.prg`)]).toString());
        return `${report.crop.x},${report.crop.y}`;
    };
    for (const [preset, fit, canvas] of [['1:1', 'actual', ''], ['fit', 'contain', ' of 144 x 168 (Whole)'],
                                         ['fill', 'cover', ' of 280 x 168 (Fill)']]) {
        await click(`[data-preset="${preset}"]`);
        assert.equal(await text('status-crop'), `Crop ${vexloCrop(fit)}${canvas}`, preset);
    }
    // At 1:1 the picture lies in the window's top-left corner on black and cannot move: no drag,
    // arrow key or scroll bar gives a crop vexlo would refuse.
    await click('[data-preset="1:1"]');
    assert.equal(await text('status-crop'), 'Crop 0,0');
    for (const id of ['crop-left', 'crop-top'])
        assert.equal(await page.evaluate(`document.getElementById('${id}').disabled`), true, id);
    await drag('#crop', 40, 30);
    await focus('#crop');
    await pressKey('ArrowLeft');
    await pressKey('ArrowDown');
    assert.equal(await text('status-crop'), 'Crop 0,0');
    const prg = await download(() => click('#save-prg'));
    assert.deepEqual(prg.bytes, vexloFiles(small, ['--fit', 'actual', '--crop', '0,0']).prg);
    const crop = await page.evaluate(`[...document.getElementById('crop').getContext('2d').getImageData(0, 0, 144, 168).data]`);
    const pixel = (x, y) => crop.slice((y * 144 + x) * 4, (y * 144 + x) * 4 + 3);
    assert.deepEqual(pixel(1, 1), [2, 4, 2], 'the photo at the top-left');
    assert.deepEqual(pixel(99, 59), [198, 236, (99 + 59) & 0xFF]);
    assert.deepEqual(pixel(100, 0), [0, 0, 0], 'black beside it');
    assert.deepEqual(pixel(0, 60), [0, 0, 0], 'black under it');
});

test('nothing is fetched from outside the page\'s folder, and nothing went wrong', () => {
    const outside = requests.filter(url => !url.startsWith(`${server.origin}/`) && !/^(blob|data):/.test(url)
                                          && url !== 'about:blank');
    assert.deepEqual(outside, []);
    assert.deepEqual(problems, []);
});
