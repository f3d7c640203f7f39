// Picture files for the web tests, decoded to the RGB pixels vexlo decodes: JPEG through libjpeg-turbo's
// djpeg at its defaults (vexlo's decoder uses the same library and parameters), uncompressed BMP and
// 8-bit PNG read here. Pixels come back as RGBA, alpha 255.

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';

function rgbaFromRgb(rgb, width, height) {
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0, o = 0; o < rgba.length; i += 3, o += 4) {
        rgba[o] = rgb[i];
        rgba[o + 1] = rgb[i + 1];
        rgba[o + 2] = rgb[i + 2];
        rgba[o + 3] = 255;
    }
    return rgba;
}

// Binary PPM (P6, maxval 255) as djpeg writes it.
function readPpm(bytes, name) {
    const header = new TextDecoder('latin1').decode(bytes.subarray(0, 64)).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
    if (!header) throw new Error(`${name}: not a binary PPM with maxval 255`);
    const width = Number(header[1]), height = Number(header[2]);
    return { width, height, rgba: rgbaFromRgb(bytes.subarray(header[0].length), width, height) };
}

function decodeJpeg(path) {
    return readPpm(execFileSync('djpeg', ['-rgb', '-ppm', path], { maxBuffer: 1 << 30 }), path);
}

// Uncompressed BMP with a palette of 1, 4 or 8 bits, or 24 or 32 bits per pixel.
function decodeBmp(bytes, name) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const pixelOffset = view.getUint32(10, true), headerSize = view.getUint32(14, true);
    const width = view.getInt32(18, true), signedHeight = view.getInt32(22, true);
    const bits = view.getUint16(28, true), compression = view.getUint32(30, true);
    if (headerSize < 40 || compression !== 0 || ![1, 4, 8, 24, 32].includes(bits))
        throw new Error(`${name}: only uncompressed BMP with 1, 4, 8, 24 or 32 bits per pixel is read here`);
    const height = Math.abs(signedHeight);
    const paletteCount = bits <= 8 ? (view.getUint32(46, true) || 1 << bits) : 0;
    const palette = [];
    for (let i = 0; i < paletteCount; ++i) {
        const entry = 14 + headerSize + i * 4; // blue, green, red, unused
        palette.push([bytes[entry + 2], bytes[entry + 1], bytes[entry]]);
    }
    const stride = Math.ceil((width * bits) / 32) * 4;
    const rgba = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y) {
        const row = pixelOffset + (signedHeight > 0 ? height - 1 - y : y) * stride;
        for (let x = 0; x < width; ++x) {
            let rgb;
            if (bits <= 8) {
                const bit = x * bits;
                rgb = palette[(bytes[row + (bit >> 3)] >> (8 - bits - (bit & 7))) & ((1 << bits) - 1)];
            } else {
                const at = row + x * (bits / 8);
                rgb = [bytes[at + 2], bytes[at + 1], bytes[at]];
            }
            rgba.set([...rgb, 255], (y * width + x) * 4);
        }
    }
    return { width, height, rgba };
}

// Non-interlaced PNG with 8 bits per channel, RGB or RGBA.
export function decodePng(bytes, name = 'PNG') {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let width = 0, height = 0, channels = 0;
    const data = [];
    for (let at = 8; at < bytes.length;) {
        const length = view.getUint32(at), type = new TextDecoder().decode(bytes.subarray(at + 4, at + 8));
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = view.getUint32(at + 8);
            height = view.getUint32(at + 12);
            const depth = body[8], colourType = body[9], interlace = body[12];
            channels = { 2: 3, 6: 4 }[colourType];
            if (depth !== 8 || !channels || interlace !== 0)
                throw new Error(`${name}: only non-interlaced 8-bit RGB or RGBA PNG is read here`);
        } else if (type === 'IDAT') data.push(body);
        at += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const pixels = new Uint8Array(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; ++i) {
            const left = i >= channels ? pixels[y * stride + i - channels] : 0;
            const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
            const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
            let predicted = 0;
            if (filter === 1) predicted = left;
            else if (filter === 2) predicted = up;
            else if (filter === 3) predicted = (left + up) >> 1;
            else if (filter === 4) {
                const p = left + up - upLeft, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            }
            pixels[y * stride + i] = (line[i] + predicted) & 0xFF;
        }
    }
    if (channels === 4) return { width, height, rgba: pixels };
    return { width, height, rgba: rgbaFromRgb(pixels, width, height) };
}

// Told apart by their contents, as vexlo does.
export function readPicture(path) {
    const bytes = readFileSync(path);
    if (bytes[0] === 0xFF && bytes[1] === 0xD8 && bytes[2] === 0xFF) return decodeJpeg(path);
    if (bytes[0] === 0x42 && bytes[1] === 0x4D) return decodeBmp(bytes, path);
    if (bytes[0] === 0x89 && bytes.subarray(1, 4).toString() === 'PNG') return decodePng(bytes, path);
    throw new Error(`${path}: not a JPEG, BMP or PNG file`);
}
