#pragma once
// The window's fixed texts, each exactly as it shows them (blanks, spelling and "&" access keys
// included). The conversion's options have their captions in their table, the stages their status
// texts in their own folders, the Open command its status texts in io/picture_loader.h.

#include "core/option_table.h"

namespace vexlo {

// Captions of the two windows; the main window's is also the title of the error box.
inline constexpr char MainWindowCaption[] = "Vexlo Converter";
inline constexpr char AboutWindowCaption[] = "About";
// The program's name for the desktop (task bar, window class).
inline constexpr char ApplicationName[] = "vexlo-converter";

// Labels under the previews, left to right from the C64 colours (the source crop has none).
inline constexpr char C64ColoursLabel[] = "Image converted to C64 Cols";
inline constexpr char HiresLayerLabel[] = "HI-res FLI Layer";
inline constexpr char OverlayLayerLabel[] = "Sprite Overlay";
inline constexpr char FinalPictureLabel[] = "Final Processed C64 Image";

// Buttons and options.
inline constexpr char ProcessButtonCaption[] = "Process";
inline constexpr char DefaultsButtonCaption[] = "Defaults";
// On the two YUV options while they are greyed out.
inline constexpr char NoEffectWithFittedToolTip[] =
    "No effect with the Fitted dither, which measures colours its own way";
// Beside the brightness and contrast sliders (the colour sliders have coloured markers).
inline constexpr char BrightnessLabel[] = "B";
inline constexpr char ContrastLabel[] = "C";

// The menu.
inline constexpr char FileMenuCaption[] = "&File";
inline constexpr char OpenMenuCaption[] = "&Open";
inline constexpr char SavePrgMenuCaption[] = "&Save Prg";
inline constexpr char SavePackedPrgMenuCaption[] = "Save Pac&ked Prg";
inline constexpr char SaveRawMenuCaption[] = "Save &Raw";
inline constexpr char ExitMenuCaption[] = "&Exit";
inline constexpr char AboutMenuCaption[] = "&About";

// The file dialogs: the open dialog's preset name and the extension a typed name without one gets
// (meant as "jpg;bmp", see the window), and the save dialog's filter of each save command.
inline constexpr char OpenFileNamePreset[] = "*.jpg;*.bmp";
inline constexpr char OpenDefaultSuffix[] = "jpg";
// The open dialog's file types: every picture the window opens, and any file (the window tells a
// picture by its bytes, not its name).
inline constexpr char OpenPicturesFilter[] = "Pictures (*.jpg *.jpeg *.bmp *.png)";
inline constexpr char OpenAllFilesFilter[] = "All files (*)";
inline constexpr char PrgSaveFilter[] = "C64 prg file (*.prg)";
inline constexpr char PackedPrgSaveFilter[] = "Packed C64 prg file (*.prg)";
inline constexpr char RawSaveFilter[] = "Raw Data file (*.raw)";

// The About window's name line and button (its second line is the version).
inline constexpr char AboutProgramName[] = "Quorb Converter";
inline constexpr char AboutOkCaption[] = "OK";

// The status line after a save, followed by the file's path.
inline constexpr char SavedStatus[] = "Saved ";
// The status line when a save command finds no finished conversion.
inline constexpr char NothingToSaveStatus[] =
    "Nothing to save yet: Process the picture first (without Preview Only)";

// The picture size beside the crop: the picture as it is, scaled to fill the crop window (cover),
// scaled to show whole in it on black (contain), or a percentage of the way from whole to fill.
inline constexpr char PictureSizeActualCaption[] = "Actual size";
inline constexpr char PictureSizeFillCaption[] = "Fill";
inline constexpr char PictureSizeWholeCaption[] = "Whole picture";
inline constexpr char PictureSizeBetweenCaption[] = "Between";
inline constexpr char PictureSizePercentSuffix[] = "%";
inline constexpr char PictureSizeToolTip[] =
    "Picture size: scales the picture before the crop (the wheel over the crop changes it)";

// Live: every change of a setting runs Process at once.
inline constexpr char LiveCaption[] = "Live";
// The status line after a change that no Process has seen yet.
inline constexpr char UnprocessedChangeStatus[] = "Changed: the previews show the last Process";

// The View menu and the further File menu items.
inline constexpr char ViewMenuCaption[] = "&View";
inline constexpr char Zoom1MenuCaption[] = "Zoom &1x";
inline constexpr char Zoom2MenuCaption[] = "Zoom &2x";
inline constexpr char Zoom3MenuCaption[] = "Zoom &3x";
// After a zoom whose window would not fit on the screen (the item is greyed out).
inline constexpr char ZoomTooLargeSuffix[] = " (larger than the screen)";
inline constexpr char ProcessMenuCaption[] = "&Process";
// The best preset on the open picture, then Process: a button under Defaults and a File menu item.
inline constexpr char BestPictureButtonCaption[] = "Best picture";
inline constexpr char BestPictureMenuCaption[] = "&Best Picture";
inline constexpr char BestPictureToolTip[] =
    "The whole picture filling the window, the Fitted dither and the colodore palette, then Process";
inline constexpr char ExportPngMenuCaption[] = "E&xport PNG";
// An item of the Export PNG menu: the scale, then this.
inline constexpr char ExportPngScaleSuffix[] = "x...";
inline constexpr char PngSaveFilter[] = "PNG picture (*.png)";
// The command line of vexlo that gives the same conversion, in the status bar's right part.
inline constexpr char CommandLineToolTip[] = "The vexlo command line that makes the same conversion";

// The About window's line under the program's name, followed by the version.
inline constexpr char AboutVersionPrefix[] = "Version ";

} // namespace vexlo
