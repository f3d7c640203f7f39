// The page's plain parts under Node: the size read from picture headers.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { HeaderBytes, pictureSize } from '../../web/picture_size.mjs';

const corpus = path.join(path.dirname(fileURLToPath(import.meta.url)), '../fixtures/corpus');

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
