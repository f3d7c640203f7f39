// The WebAssembly module under Node: the reference conversions in tests/fixtures/golden come out
// byte for byte from the same pixels and options, with the options named as `vexlo convert` names them;
// so do the native vexlo's files for the choices the references do not cover (fitted, palettes).
//   node --test tests/web/module.test.mjs      (after bash scripts/web.sh --build; VEXLO_SITE=<site folder>,
//                                               VEXLO_CLI=<vexlo, default build-test/vexlo>)

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { decodePng, readPicture } from './pictures.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.env.VEXLO_SITE ?? path.join(here, '../../build-web/site');
const goldenFolder = path.join(here, '../fixtures/golden');
const vexlo = process.env.VEXLO_CLI ?? path.join(here, '../../build-test/vexlo');
const { createConverter, PictureColumns, PictureRows } = await import(pathToFileURL(path.join(site, 'vexlo.mjs')));

const converter = await createConverter();

// "--skip-yuv-reduction" -> "skipYuvReduction"
const camelCase = flag => flag.replace(/^--/, '').replace(/-(\w)/g, (_, letter) => letter.toUpperCase());

// case.txt in the module's terms: each `vexlo convert` option is the option of the same name.
function readCase(name) {
    const folder = path.join(goldenFolder, name);
    const lines = readFileSync(path.join(folder, 'case.txt'), 'utf8').split('\n');
    const input = path.join(goldenFolder, lines.find(line => line.startsWith('input: ')).slice(7));
    const words = lines.find(line => line.startsWith('options: ')).slice(9).trim().split(/\s+/);
    const options = {};
    for (let i = 0; i < words.length; ++i) {
        if (words[i] === '--crop') {
            [options.cropX, options.cropY] = words[++i].split(',').map(Number);
            continue;
        }
        const field = converter.options.find(option => option.name === camelCase(words[i]));
        assert.ok(field, `${name}: the module has no option for ${words[i]}`);
        options[field.name] = field.kind === 'flag' ? true : field.kind === 'number' ? Number(words[++i]) : words[++i];
    }
    return { folder, input, options };
}

const goldenNames = readdirSync(goldenFolder).filter(name => existsSync(path.join(goldenFolder, name, 'case.txt')));
const pictures = new Map();
function pictureOf(input) {
    if (!pictures.has(input)) pictures.set(input, readPicture(input));
    return pictures.get(input);
}

function expectPlane(actual, pngPath) {
    const expected = decodePng(readFileSync(pngPath), pngPath);
    assert.equal(expected.width, PictureColumns);
    assert.equal(expected.height, PictureRows);
    let differences = 0;
    for (let i = 0; i < actual.length; ++i) differences += actual[i] !== expected.rgba[i];
    assert.equal(differences, 0, `${pngPath}: ${differences} bytes differ`);
}

function expectGolden(name) {
    const { folder, input, options } = readCase(name);
    const { rgba, width, height } = pictureOf(input);
    const result = converter.convert(rgba, width, height, options);
    const trace = readFileSync(path.join(folder, 'trace.txt'), 'utf8').trim().split('\n');
    const overlayLine = trace[trace.length - 1];
    expectPlane(result.c64, path.join(folder, 'c64.png'));
    if (options.previewOnly) {
        assert.equal(overlayLine, 'overlay none');
        assert.deepEqual([result.prg, result.raw, result.hires, result.overlay, result.final, result.overlayColour],
                         [null, null, null, null, null, null]);
        return;
    }
    assert.equal(`overlay ${result.overlayColour}`, overlayLine);
    assert.deepEqual(result.prg, new Uint8Array(readFileSync(path.join(folder, 'out.prg'))), `${name}: out.prg`);
    assert.deepEqual(result.raw, new Uint8Array(readFileSync(path.join(folder, 'out.raw'))), `${name}: out.raw`);
    expectPlane(result.final, path.join(folder, 'final.png'));
    expectPlane(result.hires, path.join(folder, 'hires.png'));
    expectPlane(result.overlay, path.join(folder, 'overlay.png'));
}

test('the reference conversions come out byte for byte', async t => {
    assert.ok(goldenNames.length >= 5, 'reference conversions found');
    for (const name of goldenNames) await t.test(name, () => expectGolden(name));
});

test('each conversion starts afresh: the same results in the reverse order', () => {
    for (const name of [...goldenNames].reverse()) expectGolden(name);
});

test('the options and their defaults are those of vexlo convert', () => {
    assert.deepEqual(converter.defaults(), {
        cropX: 0, cropY: 0, dither: 'ordered2', palette: 'classic', rgbDistance: false, skipYuvReduction: false,
        previewOnly: false, red: 0, green: 0, blue: 0, brightness: 0, contrast: 0,
    });
    const choices = name => converter.options.find(option => option.name === name).choices;
    assert.deepEqual(choices('dither'), [
        { name: 'custom', caption: 'Custom Dither' }, { name: 'ordered1', caption: 'Ordered Dither 1' },
        { name: 'ordered2', caption: 'Ordered Dither 2' }, { name: 'none', caption: 'None' },
        { name: 'fitted', caption: 'Fitted' },
    ]);
    assert.deepEqual(choices('palette'), [
        { name: 'classic', caption: 'Classic Palette' }, { name: 'colodore', caption: 'Colodore Palette' },
        { name: 'pepto', caption: 'Pepto Palette' },
    ]);
    for (const tone of ['red', 'green', 'blue', 'brightness', 'contrast'])
        assert.deepEqual(converter.options.find(option => option.name === tone),
                         { name: tone, kind: 'number', minimum: -256, maximum: 256, default: 0, choices: undefined });
});

// "skipYuvReduction" -> "--skip-yuv-reduction"
const flagOf = name => `--${name.replace(/[A-Z]/g, letter => `-${letter.toLowerCase()}`)}`;

// The options as `vexlo convert` arguments: a flag when true, else the option and its value.
const vexloArguments = options => Object.entries(options).flatMap(([name, value]) =>
    value === true ? [flagOf(name)] : value === false ? [] : [flagOf(name), String(value)]);

test('the fitted dither and the palettes give vexlo convert\'s files and pictures',
     { skip: !existsSync(vexlo) && `no native vexlo at ${vexlo}` }, async t => {
    const work = mkdtempSync(path.join(os.tmpdir(), 'vexlo-module-test-'));
    t.after(() => rmSync(work, { recursive: true, force: true }));
    const cases = [
        { input: 'corpus/photos/astronaut_portrait_512x512.jpg', cropX: 100, cropY: 120,
          options: { dither: 'fitted', palette: 'colodore' } },
        { input: 'corpus/photos/mate_dune_landscape_1680x1050.jpg', cropX: 800, cropY: 500,
          options: { dither: 'custom', palette: 'pepto', contrast: 30, rgbDistance: true } },
    ];
    for (const { input, cropX, cropY, options } of cases) {
        const file = path.join(goldenFolder, '..', input);
        const out = path.join(work, `${path.basename(input, '.jpg')}-${options.dither}-${options.palette}`);
        const planes = ['c64', 'hires', 'overlay', 'final'];
        execFileSync(vexlo, ['convert', file, '--preset', 'original', '--crop', `${cropX},${cropY}`,
                             ...vexloArguments(options), '-q',
                             '-o', `${out}.prg`, '--raw', `${out}.raw`,
                             ...planes.flatMap(plane => [`--png-${plane}`, `${out}-${plane}.png`])]);
        const { rgba, width, height } = pictureOf(file);
        const result = converter.convert(rgba, width, height, { ...options, cropX, cropY });
        await t.test(`${path.basename(input)} ${vexloArguments(options).join(' ')}`, () => {
            assert.deepEqual(result.prg, new Uint8Array(readFileSync(`${out}.prg`)), 'prg');
            assert.deepEqual(result.raw, new Uint8Array(readFileSync(`${out}.raw`)), 'raw');
            for (const plane of planes) {
                expectPlane(result[plane], `${out}-${plane}.png`);
                assert.deepEqual(converter.png(result[plane]), new Uint8Array(readFileSync(`${out}-${plane}.png`)),
                                 `${plane}: the PNG file's bytes`);
            }
        });
    }
});

test('the presets are vexlo\'s: best first (its default), then original', () => {
    assert.deepEqual(converter.presets.map(({ name, pictureSize, cropCentred }) => [name, pictureSize, cropCentred]),
                     [['best', 100, true], ['original', null, false]]);
    const { cropX, cropY, ...defaults } = converter.defaults();
    assert.deepEqual(converter.presets[0].options, { ...defaults, dither: 'fitted', palette: 'colodore' });
    assert.deepEqual(converter.presets[1].options, defaults);
});

test('the view model: canvases and crops of the picture sizes as vexlo places them', () => {
    const best = converter.presets[0], original = converter.presets[1];
    const cases = [
        // width, height, size, canvas, best's crop, original's crop
        [512, 512, 100, [168, 168], [12, 0], [12, 0]],
        [512, 512, 0, [144, 168], [0, 0], [0, 0]],
        [512, 512, null, [512, 512], [184, 172], [0, 0]],
        [600, 400, 100, [252, 168], [54, 0], [54, 0]],
        [100, 80, null, [100, 80], [0, 0], [0, 0]],
        [4000, 1, 0, [144, 168], [0, 0], [0, 0]],
    ];
    for (const [width, height, size, canvas, bestCrop, originalCrop] of cases) {
        const name = `${width} x ${height} at ${size}`;
        assert.deepEqual(converter.view.canvas(width, height, size), { width: canvas[0], height: canvas[1] }, name);
        assert.deepEqual(converter.view.startingCrop(width, height, size, best), { left: bestCrop[0], top: bestCrop[1] }, name);
        assert.deepEqual(converter.view.startingCrop(width, height, size, original),
                         { left: originalCrop[0], top: originalCrop[1] }, name);
    }
    // The point under the crop's middle stays there: the middle of 600 x 400 at fill is its middle at 1:1.
    assert.deepEqual(converter.view.cropAfterSizeChange(600, 400, 100, { left: 54, top: 0 }, null), { left: 228, top: 116 });
    assert.throws(() => converter.view.canvas(600, 400, 101), { name: 'RangeError', message: /pictureSize/ });
});

test('a whole photo at each picture size gives vexlo convert\'s files, with the crop where vexlo puts it',
     { skip: !existsSync(vexlo) && `no native vexlo at ${vexlo}` }, async t => {
    const work = mkdtempSync(path.join(os.tmpdir(), 'vexlo-module-photo-'));
    t.after(() => rmSync(work, { recursive: true, force: true }));
    const best = converter.presets[0];
    const inputs = ['corpus/photos/astronaut_portrait_512x512.jpg', 'corpus/photos/mate_dune_landscape_1680x1050.jpg'];
    const sizes = [null, 0, 37, 100];
    for (const input of inputs) {
        const file = path.join(goldenFolder, '..', input);
        const { rgba, width, height } = pictureOf(file);
        converter.loadPhoto(rgba, width, height);
        for (const size of sizes) {
            const fit = size === null ? 'actual' : String(size);
            // --full-decode: the page's photo is decoded whole, as the browser gives it.
            const out = path.join(work, `${path.basename(input)}-${fit}.prg`);
            execFileSync(vexlo, ['convert', file, '--fit', fit, '--full-decode', '-q', '-o', out]);
            const canvas = converter.sizePhoto(size);
            assert.deepEqual(canvas, converter.view.canvas(width, height, size));
            const crop = converter.view.startingCrop(width, height, size, best);
            const result = converter.convertPhoto(crop.left, crop.top, best.options);
            await t.test(`${path.basename(input)} --fit ${fit}`, () => {
                assert.deepEqual(result.prg, new Uint8Array(readFileSync(out)));
                assert.equal(result.crop.length, PictureColumns * PictureRows * 4);
                assert.deepEqual(converter.cropOfPhoto(crop.left, crop.top), result.crop);
            });
        }
    }
    assert.throws(() => converter.convertPhoto(10000, 0), { name: 'RangeError', message: /crop 10000,0 is outside/ });
});

test('the PNG files are vexlo convert\'s bytes at every --scale', { skip: !existsSync(vexlo) && `no native vexlo at ${vexlo}` },
     t => {
    const work = mkdtempSync(path.join(os.tmpdir(), 'vexlo-module-test-'));
    t.after(() => rmSync(work, { recursive: true, force: true }));
    const file = path.join(goldenFolder, '../corpus/photos/astronaut_portrait_512x512.jpg');
    const options = { dither: 'ordered2', palette: 'classic' };
    const { rgba, width, height } = pictureOf(file);
    const final = converter.convert(rgba, width, height, { ...options, cropX: 100, cropY: 120 }).final;
    for (let scale = 1; scale <= 8; ++scale) {
        const out = path.join(work, `final-${scale}.png`);
        execFileSync(vexlo, ['convert', file, '--preset', 'original', '--crop', '100,120', ...vexloArguments(options), '-q',
                             '--png-final', out, '--scale', String(scale)]);
        assert.deepEqual(converter.png(final, scale), new Uint8Array(readFileSync(out)), `--scale ${scale}`);
    }
});

// A synthetic picture whose every pixel differs from its neighbours, so a misplaced row or column shows.
function stripes(width, height) {
    const rgba = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x)
            rgba.set([(x * 37 + y * 11) & 255, (x * 5 + y * 59) & 255, (x * y + 90) & 255, 255], (y * width + x) * 4);
    return rgba;
}

// The crop window cut out of a picture, black where the picture does not reach.
function cutWindow(rgba, width, height, left, top) {
    const window = new Uint8Array(PictureColumns * PictureRows * 4);
    for (let y = 0; y < PictureRows; ++y)
        for (let x = 0; x < PictureColumns; ++x) {
            const px = left + x, py = top + y;
            window.set(px < width && py < height ? rgba.subarray((py * width + px) * 4, (py * width + px) * 4 + 4)
                                                : [0, 0, 0, 255], (y * PictureColumns + x) * 4);
        }
    return window;
}

test('a crop equals its window cut out and converted at 0,0; a small picture sits on black', () => {
    const cases = [
        { width: 400, height: 300, cropX: 256, cropY: 132, options: { dither: 'custom' } }, // the far corner
        { width: 145, height: 169, cropX: 1, cropY: 1, options: { rgbDistance: true } },
        { width: 100, height: 80, cropX: 0, cropY: 0, options: { dither: 'none', contrast: 30 } },
        { width: 1, height: 500, cropX: 0, cropY: 332, options: {} },
    ];
    for (const { width, height, cropX, cropY, options } of cases) {
        const rgba = stripes(width, height);
        const whole = converter.convert(rgba, width, height, { ...options, cropX, cropY });
        const window = converter.convert(cutWindow(rgba, width, height, cropX, cropY), PictureColumns, PictureRows, options);
        assert.deepEqual(whole, window, `${width} x ${height} at ${cropX},${cropY}`);
    }
});

test('pixels from a canvas (Uint8ClampedArray) convert the same; alpha plays no part', () => {
    const rgba = stripes(PictureColumns, PictureRows);
    const seeThrough = new Uint8ClampedArray(rgba);
    for (let i = 3; i < seeThrough.length; i += 4) seeThrough[i] = i & 255;
    assert.deepEqual(converter.convert(seeThrough, PictureColumns, PictureRows),
                     converter.convert(rgba, PictureColumns, PictureRows));
    assert.deepEqual(converter.png(seeThrough), converter.png(rgba));
});

test('wrong calls are refused with a message and the converter goes on', () => {
    const rgba = stripes(300, 200);
    const before = converter.convert(rgba, 300, 200, { cropX: 10, cropY: 20 });
    const refused = [
        [{ cropX: 157, cropY: 0 }, RangeError, 'crop 157,0 is outside the picture (300 x 200): X can be 0..156, Y 0..32'],
        [{ cropX: -1, cropY: 0 }, RangeError, /crop -1,0 is outside/],
        [{ cropX: 1.5 }, RangeError, 'cropX: expected a whole number, got 1.5'],
        [{ cropX: '5' }, TypeError, "cropX: expected a whole number, got '5' (a string)"],
        [{ cropY: null }, TypeError, 'cropY: expected a whole number, got null'],
        [{ dither: 'floyd' }, RangeError, 'dither: expected one of custom, ordered1, ordered2, none, fitted, got floyd'],
        [{ palette: 'Colodore' }, RangeError, 'palette: expected one of classic, colodore, pepto, got Colodore'],
        [{ red: 257 }, RangeError, 'red: expected a whole number -256..256, got 257'],
        [{ contrast: '10' }, TypeError, "contrast: expected a whole number -256..256, got '10' (a string)"],
        [{ dither: 7 }, RangeError, 'dither: expected one of custom, ordered1, ordered2, none, fitted, got 7'],
        [{ rgbDistance: 1 }, TypeError, 'rgbDistance: expected true or false, got 1'],
        [{ brightnes: 10 }, TypeError, 'unknown option brightnes'],
    ];
    for (const [options, type, message] of refused)
        assert.throws(() => converter.convert(rgba, 300, 200, options), { name: type.name, message }, JSON.stringify(options));
    assert.throws(() => converter.convert(rgba, 300, 201), { name: 'TypeError', message: /expected 300 x 201 x 4 bytes/ });
    assert.throws(() => converter.convert(rgba, 0, 200), { name: 'RangeError', message: /width/ });
    assert.throws(() => converter.convert([1, 2, 3, 4], 1, 1), { name: 'TypeError' });
    const scaleRefusal = scale => `scale: expected a whole number that vexlo's --scale takes, got ${scale}`;
    for (const scale of [0, 9, 1.5, '2', -1])
        assert.throws(() => converter.png(before.final, scale), { name: 'RangeError', message: scaleRefusal(scale) });
    assert.throws(() => converter.png(before.final.subarray(4)), { name: 'TypeError', message: /expected 144 x 168 x 4 bytes/ });
    assert.throws(() => converter.png(Array.from(before.final)), { name: 'TypeError' });
    // Typed arrays of other kinds would be read as bytes they are not; null is no options object.
    for (const other of [new Int8Array(4), new Uint16Array(4), new Float32Array(4), new DataView(new ArrayBuffer(4))])
        assert.throws(() => converter.convert(other, 1, 1), {
            name: 'TypeError', message: `rgba: expected a Uint8Array or Uint8ClampedArray, got a ${other.constructor.name}`,
        });
    assert.doesNotThrow(() => converter.convert(new Uint8ClampedArray(4), 1, 1));
    assert.throws(() => converter.convert(rgba, 300, 200, null), {
        name: 'TypeError', message: 'options: expected an object of options, got null',
    });
    assert.throws(() => converter.convert(rgba, '300', 200), {
        name: 'TypeError', message: "width: expected a whole number above 0, got '300' (a string)",
    });
    assert.deepEqual(converter.convert(rgba, 300, 200, { cropX: 10, cropY: 20 }), before);
});
