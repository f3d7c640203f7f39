// The page's plain parts under Node: the crop window's geometry and the size read from picture headers.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import * as geometry from '../../web/crop_geometry.mjs';
import { HeaderBytes, pictureSize } from '../../web/picture_size.mjs';

const corpus = path.join(path.dirname(fileURLToPath(import.meta.url)), '../fixtures/corpus');

test('fit and fill size the photo as vexlo convert --fit contain and --fit cover do', () => {
    const cases = [
        // width, height, contain (fit), cover (fill)
        [512, 512, [144, 144], [168, 168]],
        [1680, 1050, [144, 90], [268, 168]],
        [320, 480, [112, 168], [144, 216]],
        [144, 168, [144, 168], [144, 168]],
        [6000, 1, [144, 1], [1008000, 168]], // a strip: at least one pixel high
        [1, 500, [1, 168], [144, 72000]],
    ];
    for (const [width, height, fit, fill] of cases) {
        assert.deepEqual(geometry.fittedSize(width, height, 'fit'), { width: fit[0], height: fit[1] }, `${width} x ${height}`);
        assert.deepEqual(geometry.fittedSize(width, height, 'fill'), { width: fill[0], height: fill[1] }, `${width} x ${height}`);
    }
});

test('the window stays on a larger photo; a smaller one moves inside the window', () => {
    assert.deepEqual(geometry.offsetRange(512, 144), { minimum: 0, maximum: 368 });
    assert.deepEqual(geometry.offsetRange(100, 144), { minimum: -44, maximum: 0 });
    assert.equal(geometry.clampOffset(400.4, 512, 144), 368);
    assert.equal(geometry.clampOffset(-3, 512, 144), 0);
    assert.equal(geometry.clampOffset(-50, 100, 144), -44);
    const photo = { width: 512, height: 512 };
    // 1:1 centred is vexlo's --crop center: (512 - 144) / 2, (512 - 168) / 2.
    assert.deepEqual(geometry.presetView(photo, '1:1'), { shown: { width: 512, height: 512 }, left: 184, top: 172 });
    assert.deepEqual(geometry.presetView(photo, 'fit'), { shown: { width: 144, height: 144 }, left: 0, top: -12 });
});

test('zooming keeps the point under the window centre, and the slider runs from fit to fill or 1:1', () => {
    const photo = { width: 1000, height: 800 };
    const view = geometry.viewAt({ width: 1000, height: 800 }, 300, 200); // centre at 372, 284
    const half = geometry.zoomView(view, { width: 500, height: 400 });
    assert.deepEqual([half.left, half.top], [114, 58]); // centre at 186, 142
    const { minimum, maximum } = geometry.zoomLimits(1000, 800);
    assert.equal(minimum, 144 / 1000);
    assert.equal(maximum, 1);
    for (const zoom of [minimum, 0.5, maximum])
        assert.ok(Math.abs(geometry.positionToZoom(photo, geometry.zoomToPosition(photo, zoom, 1000), 1000) - zoom) < 0.002);
    // A picture smaller than the window: from 1:1 up to filling it, not beyond 16 times.
    assert.deepEqual(geometry.zoomLimits(100, 80), { minimum: 1, maximum: 2.1 });
    assert.equal(geometry.zoomLimits(2, 3).maximum, 16);
});

test('picture headers give their sizes; other files and cut headers give none', () => {
    const file = name => new Uint8Array(readFileSync(path.join(corpus, name)).subarray(0, HeaderBytes));
    const bytes = (...parts) => new Uint8Array(parts.flatMap(part => typeof part === 'string' ? [...part].map(c => c.charCodeAt(0)) : part));
    const le16 = n => [n & 255, n >> 8], le32 = n => [n & 255, (n >> 8) & 255, (n >> 16) & 255, n >>> 24];
    const cases = [
        ['JPEG', file('photos/mate_dune_landscape_1680x1050.jpg'), { width: 1680, height: 1050 }],
        ['JPEG, Exif first', file('jpeg/exif_app1_first_camera_coffee.jpg'), { width: 600, height: 400 }],
        ['progressive JPEG', file('jpeg/progressive_coffee.jpg'), { width: 600, height: 400 }],
        ['JPEG bomb', file('jpeg/bomb_65500x65500_baseline.jpg'), { width: 65500, height: 65500 }],
        ['PNG', file('other/png_named_as.jpg'), { width: 400, height: 328 }],
        ['BMP', file('photos/pekka_tiles_pixelart_8bit_320x480.bmp'), { width: 320, height: 480 }],
        ['OS/2 BMP', file('bmp/good/photo_os2_v1_core_24bit_chelsea.bmp'), { width: 451, height: 300 }],
        ['top-down BMP', file('bmp/good/photo_24bit_topdown_chelsea.bmp'), { width: 451, height: 300 }],
        ['BMP claiming 100000 x 100000', file('bmp/bad/photo_absurd_100000x100000_chelsea.bmp'), { width: 100000, height: 100000 }],
        ['GIF', bytes('GIF89a', le16(320), le16(200), [0, 0, 0]), { width: 320, height: 200 }],
        ['WebP lossy', bytes('RIFF', le32(100), 'WEBPVP8 ', le32(80), [0, 0, 0, 0x9D, 0x01, 0x2A], le16(640), le16(480)),
         { width: 640, height: 480 }],
        ['WebP lossless', bytes('RIFF', le32(100), 'WEBPVP8L', le32(80), [0x2F], le32((639) | (479 << 14))),
         { width: 640, height: 480 }],
        ['WebP extended', bytes('RIFF', le32(100), 'WEBPVP8X', le32(10), le32(0), [0x7F, 0x16, 0, 0xFF, 0x0F, 0]),
         { width: 5760, height: 4096 }],
        ['text starting with BM', file('bmp/bad/not_bmp_text_starts_BM.bmp'), null],
        ['text', file('other/text_starts_with_B.txt'), null],
        ['empty file', new Uint8Array(0), null],
        ['three bytes BM', file('other/three_bytes_BM.bmp'), null],
        ['JPEG cut in its header', file('photos/astronaut_portrait_512x512.jpg').subarray(0, 120), null],
    ];
    for (const [name, data, size] of cases) assert.deepEqual(pictureSize(data), size, name);
});
