// The width and height a picture file claims in its header, read before the browser decodes it: a
// picture too large to hold is refused with its size instead of failing somewhere in the decoder.
// JPEG, PNG, GIF, BMP and WebP; null for anything else or a header cut short.

// Enough for a JPEG whose size comes after its Exif and colour profile segments.
export const HeaderBytes = 256 * 1024;

function jpegSize(view) {
    // Segments FF xx with a 16-bit length follow the start marker until a start of frame gives the size.
    for (let at = 2; at + 9 < view.byteLength;) {
        if (view.getUint8(at) !== 0xFF) return null;
        const marker = view.getUint8(at + 1);
        if (marker === 0xFF) { ++at; continue; } // fill byte
        const isFrame = marker >= 0xC0 && marker <= 0xCF && ![0xC4, 0xC8, 0xCC].includes(marker);
        if (isFrame) return { width: view.getUint16(at + 7), height: view.getUint16(at + 5) };
        at += 2 + view.getUint16(at + 2);
    }
    return null;
}

function webpSize(view) {
    const chunk = String.fromCharCode(...new Uint8Array(view.buffer, view.byteOffset + 12, 4));
    const uint24 = at => view.getUint16(at, true) | (view.getUint8(at + 2) << 16);
    if (chunk === 'VP8X') return { width: 1 + uint24(24), height: 1 + uint24(27) };
    if (chunk === 'VP8L') {
        const bits = view.getUint32(21, true);
        return { width: 1 + (bits & 0x3FFF), height: 1 + ((bits >> 14) & 0x3FFF) };
    }
    if (chunk === 'VP8 ')
        return { width: view.getUint16(26, true) & 0x3FFF, height: view.getUint16(28, true) & 0x3FFF };
    return null;
}

export function pictureSize(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const starts = text => bytes.length >= text.length && [...text].every((letter, i) => bytes[i] === letter.charCodeAt(0));
    try {
        if (bytes[0] === 0xFF && bytes[1] === 0xD8) return jpegSize(view);
        if (starts('\x89PNG\r\n\x1A\n')) return { width: view.getUint32(16), height: view.getUint32(20) };
        if (starts('GIF8')) return { width: view.getUint16(6, true), height: view.getUint16(8, true) };
        if (starts('BM')) {
            const headerSize = view.getUint32(14, true);
            if (headerSize === 12) return { width: view.getUint16(18, true), height: view.getUint16(20, true) };
            if (![40, 52, 56, 64, 108, 124].includes(headerSize)) return null; // no BMP after all
            return { width: Math.abs(view.getInt32(18, true)), height: Math.abs(view.getInt32(22, true)) };
        }
        if (starts('RIFF') && String.fromCharCode(...bytes.subarray(8, 12)) === 'WEBP') return webpSize(view);
    } catch (error) {
        if (error instanceof RangeError) return null; // the header is cut short
        throw error;
    }
    return null;
}
