#include "c64/slideshow_program.h"

#include "c64/assembler6502.h"
#include "c64/display_program.h"
#include "c64/fullscreen_program.h"
#include "c64/io_registers.h"
#include "c64/lz_unpacker.h"
#include "c64/memory_map.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vexlo {
namespace {

using enum Mnemonic;

using namespace io_registers;

// BASIC, KERNAL and I/O with the cassette lines (0x30) as the KERNAL sets them.
constexpr int AllRoms = 0x30 | Charen | Hiram | Loram;
// DEN clear: the whole screen in the border colour.
constexpr int ScreenOff = Rsel | 3;
// Timer A: the KERNAL's keyboard and clock interrupt.
constexpr int KernalTimerIrq = CiaSetMask | CiaTimerA;

constexpr int FirstDevice = 8; // $BA below this is the tape or the screen: then drive 8

// The listing keeps its comment column.
// clang-format off

// The display is stopped, the screen black, and the machine the KERNAL's again; then the next
// picture's file is loaded and unpacked, and the display program's start-up shows it.
void EmitLoader(Assembler6502& a, int pictures, bool withFullScreen) {
    a.Label("Slideshow");                 // from SYS 2062, with BASIC's machine
    a.Op(LDA, Zp(KernalDevice));          // the drive the slideshow came from
    a.Op(CMP, Imm(FirstDevice));
    a.Op(BCS, Rel("DeviceKnown"));
    a.Op(LDA, Imm(FirstDevice));
    a.Label("DeviceKnown");
    a.Op(STA, Abs("Device"));
    a.Op(LDA, Imm(pictures - 1));         // so that the next is the first
    a.Op(STA, Abs("PictureIndex"));
    a.Op(LDA, Imm(0));
    a.Op(STA, Abs("FailedLoads"));

    a.Label("NextPicture");               // from the watch loop too, with the display running
    a.Op(SEI);
    a.Op(LDA, Imm(0));
    a.Op(STA, Abs(VicIrqEnable));         // no raster interrupt: the display stops
    a.Op(STA, Abs(SpriteEnable));
    a.Op(STA, Abs(BorderColour));
    a.Op(LDA, Imm(ScreenOff));
    a.Op(STA, Abs(VicControl));           // black from the next frame on
    a.Op(LDA, Imm(0xFF));
    a.Op(STA, Abs(VicIrqStatus));
    a.Op(LDA, Imm(AllRoms));
    a.Op(STA, Zp(ProcessorPort));         // the ROM's vectors again, NMI and IRQ
    a.Op(LDA, Imm(KernalTimerIrq));
    a.Op(STA, Abs(Cia1IrqControl));       // its timer never stopped
    a.Op(LDA, Abs(Cia1IrqControl));
    a.Op(CLI);

    a.Label("AdvancePicture");
    a.Op(INC, Abs("PictureIndex"));
    a.Op(LDA, Abs("PictureIndex"));
    a.Op(CMP, Imm(pictures));
    a.Op(BCC, Rel("LoadPicture"));
    a.Op(LDA, Imm(0));                    // after the last, the first
    a.Op(STA, Abs("PictureIndex"));

    a.Label("LoadPicture");
    a.Op(LDA, Imm(1));                    // logical file 1
    a.Op(LDX, Abs("Device"));
    a.Op(LDY, Imm(0));                    // secondary address 0: to the address LOAD is given
    a.Op(JSR, Abs(KernalSetlfs));
    a.Op(LDX, Abs("PictureIndex"));
    a.Op(LDA, AbsX("NameLength"));
    a.Op(LDY, AbsX("NameHigh"));
    a.Op(PHA);
    a.Op(LDA, AbsX("NameLow"));
    a.Op(TAX);
    a.Op(PLA);
    a.Op(JSR, Abs(KernalSetnam));
    a.Op(LDA, Imm(0));                    // load, not verify
    a.Op(LDX, Imm(SlideshowPictureAddress & 0xFF));
    a.Op(LDY, Imm(SlideshowPictureAddress >> 8));
    a.Op(JSR, Abs(KernalLoad));
    a.Op(BCC, Rel("Loaded"));

    a.Op(INC, Abs("FailedLoads"));        // not there, or the drive failed: try the next
    a.Op(LDA, Abs("FailedLoads"));
    a.Op(CMP, Imm(pictures));
    a.Op(BCC, Rel("AdvancePicture"));
    a.Op(JSR, Abs(KernalRestor));         // none of a round loads: back to BASIC, as
    a.Op(JSR, Abs(KernalIoinit));         // RUN/STOP-RESTORE goes there
    a.Op(JSR, Abs(KernalCint));
    a.Op(JMP, Ind(BasicWarmStartVector));

    a.Label("Loaded");
    a.Op(LDA, Imm(0));
    a.Op(STA, Abs("FailedLoads"));
    a.Op(SEI);                            // no KERNAL from here: the display's start-up takes over
    a.Op(LDA, Imm(RamAndIo));
    a.Op(STA, Zp(ProcessorPort));         // as the display has it: the file under BASIC readable
    a.Op(LDA, Abs(SlideshowPictureAddress));
    a.Op(STA, Abs("OverlayColour"));      // the display program's colour bytes, $0817-$0818
    a.Op(LDA, Abs(SlideshowPictureAddress + 1));
    a.Op(STA, Abs("FrameColour"));
    a.Op(JSR, Abs("Unpack"));
    if (withFullScreen) {
        a.Op(LDA, Abs(SlideshowPictureAddress + 1));
        a.Op(BMI, Rel("ShowFullScreen"));  // the mark
        a.Op(LDA, Imm(0));
        a.Op(STA, Abs(SpriteYExpand));    // the full-screen mask's stretch off again
    }
    a.Op(JMP, Abs("Start"));              // the display program's start-up, $081E
    if (withFullScreen) {
        a.Label("ShowFullScreen");
        a.Op(JMP, Abs("FullScreenStart"));
    }
}

// Reached by the start-up's last JMP with the display running. Once a frame, in the lower border
// where the display's interrupt is idle, it reads the keyboard and counts the frame. Interrupts
// stay on throughout: the raster interrupt must find it here.
void EmitWatchLoop(Assembler6502& a, int seconds) {
    const int frames = seconds * SlideshowFramesPerSecond;
    a.Label("Watch");
    a.Op(LDA, Imm(frames & 0xFF));
    a.Op(STA, Abs("FramesLeft"));
    a.Op(LDA, Imm(frames >> 8));
    a.Op(STA, Abs("FramesLeftHigh"));
    a.Op(LDA, Imm(0));
    a.Op(STA, Abs("KeyReleased"));        // a key still held from the last picture does not count
    a.Op(LDA, Imm(0xFF));
    a.Op(STA, Abs(KeyboardColumnsDirection));
    a.Op(LDA, Imm(0x00));
    a.Op(STA, Abs(KeyboardRowsDirection));

    a.Label("WatchFrame");
    a.Op(LDA, Imm(SlideshowWatchLine));
    a.Label("WaitWatchLine");
    a.Op(CMP, Abs(RasterLine));
    a.Op(BNE, Rel("WaitWatchLine"));
    a.Op(LDA, Imm(0x00));
    a.Op(STA, Abs(KeyboardColumns));      // every column: any key pulls its row low
    a.Op(LDA, Abs(KeyboardRows));
    a.Op(CMP, Imm(0xFF));
    a.Op(BEQ, Rel("NoKey"));
    a.Op(LDA, Abs("KeyReleased"));
    a.Op(BEQ, Rel("CountFrame"));
    a.Op(JMP, Abs("NextPicture"));        // a new key press
    a.Label("NoKey");
    a.Op(LDA, Imm(1));
    a.Op(STA, Abs("KeyReleased"));
    a.Label("CountFrame");
    a.Op(LDA, Abs("FramesLeft"));
    a.Op(BNE, Rel("LowFramesLeft"));
    a.Op(DEC, Abs("FramesLeftHigh"));
    a.Label("LowFramesLeft");
    a.Op(DEC, Abs("FramesLeft"));
    a.Op(LDA, Abs("FramesLeft"));
    a.Op(ORA, Abs("FramesLeftHigh"));
    a.Op(BNE, Rel("LeaveWatchLine"));
    a.Op(JMP, Abs("NextPicture"));        // its time is up
    a.Label("LeaveWatchLine");
    a.Op(LDA, Imm(SlideshowWatchLine));
    a.Label("WaitLineEnd");
    a.Op(CMP, Abs(RasterLine));
    a.Op(BEQ, Rel("WaitLineEnd"));        // once a frame
    a.Op(JMP, Abs("WatchFrame"));
}

// SETNAM's arguments per picture, then the names, then the driver's bytes.
void EmitNames(Assembler6502& a, std::span<const PetsciiName> pictures) {
    const int tables = a.Here();
    const int count = static_cast<int>(pictures.size());
    int name = tables + 3 * count;
    std::vector<int> nameAddresses;
    for (const PetsciiName& picture : pictures) {
        nameAddresses.push_back(name);
        name += picture.Length;
    }
    a.Label("NameLow");
    for (const int address : nameAddresses) a.Bytes({static_cast<std::uint8_t>(address & 0xFF)});
    a.Label("NameHigh");
    for (const int address : nameAddresses) a.Bytes({static_cast<std::uint8_t>(address >> 8)});
    a.Label("NameLength");
    for (const PetsciiName& picture : pictures) a.Bytes({static_cast<std::uint8_t>(picture.Length)});
    for (const PetsciiName& picture : pictures)
        for (const std::uint8_t byte : picture.View()) a.Bytes({byte});
    a.Label("Device");
    a.Bytes({0});
    a.Label("PictureIndex");
    a.Bytes({0});
    a.Label("FailedLoads");               // in a row
    a.Bytes({0});
    a.Label("KeyReleased");               // since the picture was shown
    a.Bytes({0});
    a.Label("FramesLeft");
    a.Bytes({0});
    a.Label("FramesLeftHigh");
    a.Bytes({0});
}

// clang-format on

} // namespace

bool IsFullScreenPrg(const PrgFile& plain) {
    return std::equal(FullScreenTemplate().begin(), FullScreenTemplate().end(), plain.begin());
}

std::vector<std::uint8_t> MakeSlideshowPicture(const PrgFile& plain, PackedPrgWorkspace& work) {
    const auto bank = std::span(plain).subspan(PrgVicBankOffset, VicBankSize);
    PackLz(bank, work.Lz, work.Stream);
    std::vector<std::uint8_t> file(4 + static_cast<std::size_t>(work.Stream.Size));
    file[0] = SlideshowPictureAddress & 0xFF;
    file[1] = SlideshowPictureAddress >> 8;
    const bool fullScreen = IsFullScreenPrg(plain);
    file[2] = fullScreen ? 0 : plain[TemplateOverlayColourOffset];
    file[3] = fullScreen ? SlideshowFullScreenMark : plain[TemplateFrameColourOffset];
    std::copy_n(work.Stream.Bytes.begin(), work.Stream.Size, file.begin() + 4);
    return file;
}

std::optional<LoadedPrg> LoadSlideshowPicture(std::span<const std::uint8_t> file) {
    if (file.size() < 5 || file[0] != (SlideshowPictureAddress & 0xFF) ||
        file[1] != SlideshowPictureAddress >> 8)
        return std::nullopt;
    std::optional<LoadedPrg> loaded{std::in_place};
    if (!UnpackLz(file.subspan(4), std::span(loaded->Memory).subspan(VicBankStart, VicBankSize)))
        return std::nullopt;
    loaded->OverlayColour = file[2] & 15;
    return loaded;
}

std::vector<std::uint8_t> MakeSlideshowProgram(std::span<const PetsciiName> pictures, int seconds,
                                               bool withFullScreen) {
    if (pictures.empty() || pictures.size() > static_cast<std::size_t>(SlideshowMaxPictures))
        throw std::invalid_argument("slideshow: " + std::to_string(pictures.size()) + " pictures, not 1.." +
                                    std::to_string(SlideshowMaxPictures));
    if (seconds < SlideshowMinSeconds || seconds > SlideshowMaxSeconds)
        throw std::invalid_argument("slideshow: " + std::to_string(seconds) + " seconds a picture");
    for (const PetsciiName& picture : pictures)
        if (picture.Length == 0) throw std::invalid_argument("slideshow: a picture has no name");

    Assembler6502 a(PrgLoadAddress);
    EmitDisplayProgram(a, "Slideshow", "Watch");
    EmitLoader(a, static_cast<int>(pictures.size()), withFullScreen);
    EmitWatchLoop(a, seconds);
    EmitLzUnpacker(a, {SlideshowPictureAddress + 2, VicBankStart, VicBankStart + VicBankSize, std::nullopt});
    if (withFullScreen) {
        if (a.Here() != SlideshowFullScreenDisplay)
            throw std::logic_error("slideshow: the full-screen program moved");
        EmitFullScreenDisplay(a, "FullScreen", "Watch");
    }
    EmitNames(a, pictures);
    if (a.LabelAddress("Slideshow") != SlideshowDriverStart || a.Here() > SlideshowDriverLimit)
        throw std::logic_error("slideshow: the driver does not fit in $1188-$3FFF");
    const std::vector<std::uint8_t> code = a.Finish();

    // From $0801: the byte at $0800 is the zero that BASIC keeps before its program anyway.
    const auto loaded = code.begin() + (SlideshowLoadAddress - PrgLoadAddress);
    std::vector<std::uint8_t> file(2 + static_cast<std::size_t>(code.end() - loaded));
    file[0] = SlideshowLoadAddress & 0xFF;
    file[1] = SlideshowLoadAddress >> 8;
    std::copy(loaded, code.end(), file.begin() + 2);
    return file;
}

} // namespace vexlo
