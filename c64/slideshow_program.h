#pragma once
// The slideshow disk: a first program that shows the pictures of the files after it in turn, each
// for some seconds or until a key is pressed, loading the next one with the KERNAL's LOAD from the
// drive it was itself loaded from, and after the last one starting again from the first.
//
// The program (loads at $0801: LOAD"*",8 or LOAD"*",8,1, then RUN):
//   $0801-$1187  the .prg's display program, byte for byte (c64/display_program.h), but for two
//                jump addresses: SYS 2062 goes to the driver, and the start-up's idle loop is the
//                driver's watch loop; the interrupt routines that draw the picture are the .prg's
//   $1188-       the driver, the unpacker (c64/lz_unpacker.h), the file names, the driver's bytes;
//                less than 4 KB, far below the video bank
//
// A picture file (loads at $8000):
//   $8000-$8001  the picture's overlay and frame colour, the .prg's bytes $0817-$0818; a
//                full-screen picture has 0 and $80 (SlideshowFullScreenMark) there
//   $8002-       the .prg's video bank $4000-$7FFF, packed (c64/lz_packer.h): at most 16392 bytes,
//                so it ends before $C00A, below the I/O at $D000; the part from $A000 lies under
//                the BASIC ROM, which is switched out while it is unpacked
//
// A slideshow with full-screen pictures holds their display program too (c64/fullscreen_program.h),
// after the unpacker (SlideshowFullScreenDisplay; the names follow it), its start-up's idle loop
// also the watch loop; the driver
// goes there or to the .prg's start-up by the mark, and clears the sprite stretch the full-screen
// mask leaves before an overlay picture. Without full-screen pictures the program is as above, byte
// for byte.
//
// Memory while a picture is shown is the .prg's $0800-$7FFF (display program, bank with its
// screens, bitmap and sprites); the driver lies in the .prg's zeros after the display program and
// the picture file above the bank, so neither loading nor unpacking touches what the other needs.
// Zero page: the unpacker's $22-$28 and $FB-$FE, and $BA, the KERNAL's last device, read.
//
// The driver, step by step:
//   1. screen off (black), the KERNAL's machine back: ROMs in, its timer interrupt on
//   2. SETLFS (device from $BA, 8 if below 8), SETNAM (the next picture's name), LOAD to $8000;
//      a failed load goes on with the next picture, and when none of a whole round loads it ends
//      in BASIC as RUN/STOP-RESTORE does
//   3. interrupts off, BASIC ROM out, the colours to $0817-$0818, the bank unpacked, JMP $081E:
//      the display program's own start-up, which shows the picture
//   4. the watch loop, once a frame in the lower border (raster line 250, while the display's
//      interrupt is idle): a key pressed after one was seen released, or the frames counted down,
//      leads to 1 with the next picture
// The watch loop's longest instruction takes 6 cycles where the .prg's idle loop took 3: the
// first raster interrupt starts up to 3 cycles later in line 32, but the second one still lands
// on its NOPs, so the display's timing from line 33 on is the .prg's to the cycle.

#include "c64/disk_image.h"
#include "c64/packed_program.h"
#include "c64/petscii_name.h"
#include "c64/shown_picture.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vexlo {

constexpr int SlideshowLoadAddress = 0x0801;
constexpr int SlideshowDriverStart = DisplayProgramEnd; // $1188
constexpr int SlideshowDriverLimit = VicBankStart;
constexpr int SlideshowPictureAddress = 0x8000;
constexpr int SlideshowFullScreenDisplay = 0x1390;
constexpr std::uint8_t SlideshowFullScreenMark = 0x80;
constexpr int SlideshowMaxPictures = DiskMaxFiles - 1; // the program takes the first entry
constexpr int SlideshowMinSeconds = 1, SlideshowMaxSeconds = 255, SlideshowDefaultSeconds = 8;
constexpr int SlideshowFramesPerSecond = 50; // PAL: 19656 cycles a frame, 50.12 frames a second
constexpr int SlideshowWatchLine = 250;      // in the lower border, after the display's interrupt

// The KERNAL routines the driver calls, and where it ends when no picture loads.
constexpr int KernalSetlfs = 0xFFBA, KernalSetnam = 0xFFBD, KernalLoad = 0xFFD5;
constexpr int KernalRestor = 0xFD15, KernalIoinit = 0xFDA3, KernalCint = 0xE518;
constexpr int BasicWarmStartVector = 0xA002;
constexpr int KernalDevice = 0xBA;

// The picture file for a plain .prg's picture, an overlay or a full-screen one (told apart by their
// display programs). work is the packer's memory (about 1 MB).
std::vector<std::uint8_t> MakeSlideshowPicture(const PrgFile& plain, PackedPrgWorkspace& work);

// What a picture file shows, read back: its video bank unpacked and its overlay colour; nothing
// when the bytes are not such a file (load address $8000, a stream that fills the bank exactly).
std::optional<LoadedPrg> LoadSlideshowPicture(std::span<const std::uint8_t> file);

// The slideshow program for picture files of these names, in this order, shown for seconds each;
// withFullScreen: some of them are full-screen pictures. Throws std::invalid_argument for no
// pictures, more than SlideshowMaxPictures, an empty name or seconds outside
// SlideshowMinSeconds..SlideshowMaxSeconds.
std::vector<std::uint8_t> MakeSlideshowProgram(std::span<const PetsciiName> pictures, int seconds,
                                               bool withFullScreen = false);

// Whether a plain .prg is a full-screen picture's.
bool IsFullScreenPrg(const PrgFile& plain);

} // namespace vexlo
