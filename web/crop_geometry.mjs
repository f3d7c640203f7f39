// Where the photo sits under the 144 x 168 crop window: its zoomed ("shown") size and the window's
// offset over it. At 1:1 the offset is `vexlo convert --crop X,Y`; fit and fill size the photo as
// `--fit contain` and `--fit cover` do, centred.

export const CropWidth = 144;
export const CropHeight = 168;

// Enlarging stops here: a tiny picture filling the window is plenty.
const LargestZoom = 16;
// Canvas sides beyond this fail in browsers.
const LargestShownSide = 16384;

// The size of the photo scaled to fill the window (cover) or to fit inside it (contain): one side
// equals the window's, the other overhangs or falls short, rounded down, at least 1.
export function fittedSize(width, height, mode) {
    const heightDecides = mode === 'fill' ? width * CropHeight >= height * CropWidth
                                          : width * CropHeight <= height * CropWidth;
    if (heightDecides) return { width: Math.max(1, Math.floor((width * CropHeight) / height)), height: CropHeight };
    return { width: CropWidth, height: Math.max(1, Math.floor((height * CropWidth) / width)) };
}

// The zoom factors the zoom slider runs between: from fit (or 1:1, if the photo is smaller than the
// window) to fill (or 1:1, if larger).
export function zoomLimits(width, height) {
    const fit = fittedSize(width, height, 'fit').width / width;
    const fill = fittedSize(width, height, 'fill').width / width;
    const largest = Math.min(LargestZoom, LargestShownSide / width, LargestShownSide / height);
    return { minimum: Math.min(fit, 1), maximum: Math.max(Math.min(fill, largest), 1) };
}

export function shownSize(width, height, zoom) {
    return { width: Math.max(1, Math.round(width * zoom)), height: Math.max(1, Math.round(height * zoom)) };
}

// The window's left (or top) offset runs from 0 to shown - window for a photo larger than the window;
// a smaller photo moves inside the window (negative offsets), black around it.
export function offsetRange(shown, window) {
    return { minimum: Math.min(0, shown - window), maximum: Math.max(0, shown - window) };
}

export function clampOffset(offset, shown, window) {
    const { minimum, maximum } = offsetRange(shown, window);
    return Math.min(maximum, Math.max(minimum, Math.round(offset)));
}

export function centredOffset(shown, window) {
    return Math.floor((shown - window) / 2);
}

// A view: the shown size of the photo and the window's offset over it, kept within offsetRange.
export function viewAt(shown, left, top) {
    return {
        shown,
        left: clampOffset(left, shown.width, CropWidth),
        top: clampOffset(top, shown.height, CropHeight),
    };
}

// Zooming keeps the photo point under the window's centre where it is.
export function zoomView(view, shown) {
    const centreX = (view.left + CropWidth / 2) / view.shown.width;
    const centreY = (view.top + CropHeight / 2) / view.shown.height;
    return viewAt(shown, centreX * shown.width - CropWidth / 2, centreY * shown.height - CropHeight / 2);
}

// The first view of a photo, and the presets: the window centred on the photo.
export function presetView(photo, preset) {
    const shown = preset === '1:1' ? { width: photo.width, height: photo.height } : fittedSize(photo.width, photo.height, preset);
    return viewAt(shown, centredOffset(shown.width, CropWidth), centredOffset(shown.height, CropHeight));
}

// The zoom slider's position 0..steps, logarithmic between the limits, and back.
export function zoomToPosition(photo, zoom, steps) {
    const { minimum, maximum } = zoomLimits(photo.width, photo.height);
    if (maximum <= minimum) return 0;
    return Math.round((Math.log(zoom / minimum) / Math.log(maximum / minimum)) * steps);
}

export function positionToZoom(photo, position, steps) {
    const { minimum, maximum } = zoomLimits(photo.width, photo.height);
    return minimum * Math.pow(maximum / minimum, position / steps);
}
