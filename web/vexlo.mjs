// Vexlo's converter in WebAssembly, for the page and for Node (18 and later).
//
//   import { createConverter } from './vexlo.mjs';
//   const converter = await createConverter();
//   const result = converter.convert(rgba, width, height, { cropX: 100, cropY: 120, dither: 'custom' });
//   // result.prg, result.raw: the files' bytes; result.c64, .hires, .overlay, .final: 144 x 168 RGBA;
//   // result.overlayColour: 0..15. A previewOnly run gives only c64 (the others are null).
//   const png = converter.png(result.final); // the bytes of vexlo's --png-final file
//
// `rgba` holds width x height pixels of 4 bytes (alpha is ignored), rows top to bottom. The options
// are named and defaulted as `vexlo convert` names its options, and the bytes equal its files for
// the same pixels: cropX, cropY (--crop X,Y), dither ('custom' | 'ordered1' | 'ordered2' | 'none' |
// 'fitted'), palette ('classic' | 'colodore' | 'pepto': the colours of the pictures and of the
// conversion's colour decisions), rgbDistance, skipYuvReduction, previewOnly (true or false), red,
// green, blue, brightness, contrast (-256..256). converter.options describes them all, from the
// converter itself, converter.controls their captions; converter.presets gives the starting points
// (best first, as vexlo starts).
//
// A whole photo at a picture size, as `vexlo convert --fit` scales it:
//   converter.loadPhoto(rgba, width, height);
//   const canvas = converter.sizePhoto(100);          // null: actual size; 0..100: contain..cover
//   const result = converter.convertPhoto(left, top, options); // and result.crop: the crop's RGBA

export const PictureColumns = 144;
export const PictureRows = 168;

// The converter's planes in the order of its PlaneSlot; the C64 colours come first.
const PlaneNames = ['c64', 'hires', 'overlay', 'final'];

async function compileConverter() {
    const url = new URL('vexlo.wasm', import.meta.url);
    if (url.protocol === 'file:') {
        const { readFile } = await import('node:fs/promises');
        return WebAssembly.compile(await readFile(url));
    }
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    if (WebAssembly.compileStreaming && response.headers.get('Content-Type') === 'application/wasm')
        return WebAssembly.compileStreaming(response);
    return WebAssembly.compile(await response.arrayBuffer());
}

// The converter calls out only when something went badly wrong (an abort): every import stops it
// with an error that names the call.
function stoppingImports(module) {
    const imports = {};
    for (const { module: space, name } of WebAssembly.Module.imports(module)) {
        imports[space] ??= {};
        imports[space][name] = name === 'emscripten_notify_memory_growth' ? () => {} : (...args) => {
            throw new Error(`vexlo.wasm stopped: ${space}.${name}(${args.join(', ')})`);
        };
    }
    return imports;
}

function readCString(memory, address) {
    const bytes = new Uint8Array(memory.buffer, address);
    return new TextDecoder().decode(bytes.subarray(0, bytes.indexOf(0)));
}

// The JavaScript value of an option field's 32-bit value, and back.
function fromValue(field, value) {
    if (field.kind === 'choice') return field.choices.find(choice => choice.value === value).name;
    if (field.kind === 'flag') return value !== 0;
    return value;
}

// A value as a message shows it: its type said where a number or a name was expected.
function shown(value) {
    if (typeof value === 'string') return `'${value}' (a string)`;
    if (value === null || typeof value !== 'object') return String(value);
    return `a ${value.constructor?.name ?? 'object'}`;
}

function toValue(field, given) {
    switch (field.kind) {
    case 'choice': {
        const choice = field.choices.find(choice => choice.name === given);
        if (!choice)
            throw new RangeError(`${field.name}: expected one of ${field.choices.map(c => c.name).join(', ')}, ` +
                                 `got ${typeof given === 'string' ? given : shown(given)}`);
        return choice.value;
    }
    case 'flag':
        if (typeof given !== 'boolean') throw new TypeError(`${field.name}: expected true or false, got ${shown(given)}`);
        return given ? 1 : 0;
    default:
        if (typeof given !== 'number')
            throw new TypeError(`${field.name}: expected a whole number ${field.minimum}..${field.maximum}, ` +
                                `got ${shown(given)}`);
        if (!Number.isInteger(given) || given < field.minimum || given > field.maximum)
            throw new RangeError(`${field.name}: expected a whole number ${field.minimum}..${field.maximum}, ` +
                                 `got ${given}`);
        return given;
    }
}

function checkCount(name, value) {
    if (typeof value !== 'number') throw new TypeError(`${name}: expected a whole number above 0, got ${shown(value)}`);
    if (!Number.isInteger(value) || value < 1) throw new RangeError(`${name}: expected a whole number above 0, got ${value}`);
}

// The crop offsets a picture allows: 0..max(0, width - 144) and 0..max(0, height - 168).
export function maximumCrop(width, height) {
    return { x: Math.max(0, width - PictureColumns), y: Math.max(0, height - PictureRows) };
}

export async function createConverter() {
    const module = await compileConverter();
    const instance = await WebAssembly.instantiate(module, stoppingImports(module));
    const wasm = instance.exports;
    wasm._initialize?.();

    const fields = JSON.parse(readCString(wasm.memory, wasm.OptionDescription()));
    const options = Object.freeze(fields.map(({ caption, inverted, yuv, ...field }) => Object.freeze({
        ...field,
        default: fromValue(field, field.default),
        choices: field.choices && Object.freeze(field.choices.map(({ name, caption }) => Object.freeze({ name, caption }))),
    })));
    // The desktop window's caption of each option's control; a flag's is ticked while the option is
    // off where it is inverted; a YUV option (yuv) has no effect with the fitted dither.
    const controls = Object.freeze(Object.fromEntries(fields.map(({ name, caption, inverted, yuv }) =>
        [name, Object.freeze({ caption, inverted: Boolean(inverted), yuv: Boolean(yuv) })])));
    const known = new Set(['cropX', 'cropY', ...fields.map(field => field.name)]);

    function convert(rgba, width, height, given = {}) {
        checkCount('width', width);
        checkCount('height', height);
        // Another typed array would be read byte by byte as something it is not (an Int8Array's -1 as 255).
        if (!(rgba instanceof Uint8Array || rgba instanceof Uint8ClampedArray))
            throw new TypeError(`rgba: expected a Uint8Array or Uint8ClampedArray, got ${shown(rgba)}`);
        if (rgba.length !== width * height * 4)
            throw new TypeError(`rgba: expected ${width} x ${height} x 4 bytes, got ${rgba.length}`);
        if (given === null || typeof given !== 'object')
            throw new TypeError(`options: expected an object of options, got ${shown(given)}`);
        for (const name of Object.keys(given))
            if (!known.has(name) && given[name] !== undefined) throw new TypeError(`unknown option ${name}`);

        const left = given.cropX === undefined ? 0 : given.cropX, top = given.cropY === undefined ? 0 : given.cropY;
        for (const [name, value] of [['cropX', left], ['cropY', top]]) {
            if (typeof value !== 'number') throw new TypeError(`${name}: expected a whole number, got ${shown(value)}`);
            if (!Number.isInteger(value)) throw new RangeError(`${name}: expected a whole number, got ${value}`);
        }
        const limit = maximumCrop(width, height);
        if (left < 0 || top < 0 || left > limit.x || top > limit.y)
            throw new RangeError(`crop ${left},${top} is outside the picture (${width} x ${height}): ` +
                                 `X can be 0..${limit.x}, Y 0..${limit.y}`);

        // Everything is checked before the converter's memory is touched.
        const values = fields.map(field => given[field.name] === undefined ? field.default : toValue(field, given[field.name]));
        new Int32Array(wasm.memory.buffer, wasm.OptionValues(), fields.length).set(values);

        // The picture under the crop window: the converter sees just that region, at (0, 0).
        const regionWidth = Math.min(PictureColumns, width - left), regionHeight = Math.min(PictureRows, height - top);
        const region = new Uint8Array(wasm.memory.buffer, wasm.RegionPixels(), regionWidth * regionHeight * 4);
        const rowBytes = regionWidth * 4;
        for (let y = 0; y < regionHeight; ++y) {
            const start = ((top + y) * width + left) * 4;
            region.set(rgba.subarray(start, start + rowBytes), y * rowBytes);
        }

        return collect(wasm.ConvertRegion(regionWidth, regionHeight));
    }

    // The results of the conversion that returned `overlayColour`.
    function collect(overlayColour) {
        const copy = (address, length) => new Uint8Array(wasm.memory.buffer, address, length).slice();
        const planeBytes = PictureColumns * PictureRows * 4;
        const result = { prg: null, raw: null, c64: null, hires: null, overlay: null, final: null, overlayColour: null };
        result.c64 = copy(wasm.PlanePixels(0), planeBytes);
        if (overlayColour < 0) return result;
        PlaneNames.forEach((name, slot) => { result[name] = copy(wasm.PlanePixels(slot), planeBytes); });
        result.prg = copy(wasm.PrgBytes(), wasm.PrgSize());
        result.raw = copy(wasm.RawBytes(), wasm.RawSize());
        result.overlayColour = overlayColour;
        return result;
    }

    // The PNG file vexlo writes of a 144 x 168 RGBA picture (a result's c64, hires, overlay or final;
    // alpha is ignored), each pixel repeated scale x scale times: `vexlo convert --png-final
    // --scale N`'s bytes for result.final, Software text and all.
    function png(rgba, scale = 1) {
        const planeBytes = PictureColumns * PictureRows * 4;
        if (!ArrayBuffer.isView(rgba) || rgba.BYTES_PER_ELEMENT !== 1 || rgba.length !== planeBytes)
            throw new TypeError(`rgba: expected ${PictureColumns} x ${PictureRows} x 4 bytes in a Uint8Array, ` +
                                `got ${rgba?.length ?? typeof rgba}`);
        const badScale = () => new RangeError(`scale: expected a whole number that vexlo's --scale takes, got ${scale}`);
        if (!Number.isInteger(scale)) throw badScale();
        new Uint8Array(wasm.memory.buffer, wasm.RegionPixels(), planeBytes).set(rgba);
        const location = wasm.EncodePng(scale) >>> 0; // 0: a scale outside vexlo's range
        if (location === 0) throw badScale();
        const [address, size] = new Uint32Array(wasm.memory.buffer, location, 2);
        return new Uint8Array(wasm.memory.buffer, address, size).slice();
    }

    // An options object with every option at its default.
    function defaults() {
        return Object.fromEntries([['cropX', 0], ['cropY', 0], ...options.map(field => [field.name, field.default])]);
    }

    // The starting points (the same table as vexlo's --preset and the window's Best picture), the
    // default first: { name, pictureSize: null (actual) or 0..100, cropCentred, options }.
    const presets = Object.freeze(JSON.parse(readCString(wasm.memory, wasm.PresetDescription())).map(preset =>
        Object.freeze({
            name: preset.name,
            pictureSize: preset.pictureSize < 0 ? null : preset.pictureSize,
            cropCentred: preset.cropCentred !== 0,
            options: Object.freeze(Object.fromEntries(fields.map((field, i) => [field.name, fromValue(field, preset.values[i])]))),
        })));

    // ---- A whole photo under the crop window, at a picture size (null: actual, else 0..100 from
    // contain to cover): the view model and the scaler of vexlo and the window.

    const percentValue = size => size === null ? -1 : size;
    const viewPair = () => Array.from(new Int32Array(wasm.memory.buffer, wasm.ViewResult(), 2));
    function checkSize(size) {
        if (size !== null && (!Number.isInteger(size) || size < 0 || size > 100))
            throw new RangeError(`pictureSize: expected null (actual size) or a whole number 0..100, got ${size}`);
    }
    let photo = null; // { width, height, size, canvas }

    const view = Object.freeze({
        // What the crop lies on: the photo at the actual size, else the scaled photo centred on black.
        canvas(width, height, size) {
            checkSize(size);
            wasm.ViewCanvas(width, height, percentValue(size));
            const [w, h] = viewPair();
            return { width: w, height: h };
        },
        // Where the crop starts at a size, as vexlo puts it without --crop.
        startingCrop(width, height, size, preset) {
            checkSize(size);
            wasm.ViewStartingCrop(width, height, percentValue(size), preset.cropCentred ? 1 : 0);
            const [left, top] = viewPair();
            return { left, top };
        },
        // The crop after a change of size, keeping the photo point under its middle.
        cropAfterSizeChange(width, height, oldSize, crop, newSize) {
            checkSize(oldSize);
            checkSize(newSize);
            wasm.ViewCropAfterSizeChange(width, height, percentValue(oldSize), crop.left, crop.top, percentValue(newSize));
            const [left, top] = viewPair();
            return { left, top };
        },
    });

    // Takes the photo (width x height RGBA bytes) into the converter.
    function loadPhoto(rgba, width, height) {
        checkCount('width', width);
        checkCount('height', height);
        if (!(rgba instanceof Uint8Array || rgba instanceof Uint8ClampedArray) || rgba.length !== width * height * 4)
            throw new TypeError(`rgba: expected ${width} x ${height} x 4 bytes in a Uint8Array, got ${rgba?.length ?? typeof rgba}`);
        photo = null;
        const address = wasm.PhotoPixels(width, height);
        if (!address) throw new RangeError(`${width} x ${height} pixels: not enough memory for the photo`);
        new Uint8Array(wasm.memory.buffer, address, rgba.length).set(rgba);
        wasm.LoadPhoto();
        photo = { width, height, size: null, canvas: { width, height } };
    }

    // Scales the loaded photo to a picture size; returns the canvas's size.
    function sizePhoto(size) {
        if (!photo) throw new Error('no photo loaded');
        checkSize(size);
        if (!wasm.SizePhoto(percentValue(size))) throw new RangeError(readCString(wasm.memory, wasm.LastErrorText()));
        const [width, height] = viewPair();
        photo.size = size;
        photo.canvas = { width, height };
        return { ...photo.canvas };
    }

    // Converts the crop at (left, top) of the sized photo; the result also holds the crop (`crop`).
    function convertPhoto(left, top, given = {}) {
        if (!photo) throw new Error('no photo loaded');
        for (const name of Object.keys(given))
            if (!fields.some(field => field.name === name) && given[name] !== undefined) throw new TypeError(`unknown option ${name}`);
        const limit = maximumCrop(photo.canvas.width, photo.canvas.height);
        if (!Number.isInteger(left) || !Number.isInteger(top) || left < 0 || top < 0 || left > limit.x || top > limit.y)
            throw new RangeError(`crop ${left},${top} is outside the picture (${photo.canvas.width} x ${photo.canvas.height}): ` +
                                 `X can be 0..${limit.x}, Y 0..${limit.y}`);
        const values = fields.map(field => given[field.name] === undefined ? field.default : toValue(field, given[field.name]));
        new Int32Array(wasm.memory.buffer, wasm.OptionValues(), fields.length).set(values);
        const result = collect(wasm.ConvertPhotoAt(left, top));
        result.crop = new Uint8Array(wasm.memory.buffer, wasm.CropRgbaPixels(), PictureColumns * PictureRows * 4).slice();
        return result;
    }

    // The crop at (left, top) of the sized photo, without converting it.
    function cropOfPhoto(left, top) {
        if (!photo) throw new Error('no photo loaded');
        wasm.ShowCropAt(left, top);
        return new Uint8Array(wasm.memory.buffer, wasm.CropRgbaPixels(), PictureColumns * PictureRows * 4).slice();
    }

    return Object.freeze({
        options, controls, defaults, convert, png, presets, view, loadPhoto, sizePhoto, convertPhoto, cropOfPhoto,
    });
}
