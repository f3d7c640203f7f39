#pragma once
// The C64's I/O registers that the display and slideshow programs write, and the bits they set, as
// the VIC-II and CIA data sheets name them.

namespace vexlo::io_registers {

// Processor port ($01): |..|CASSETTE|CHAREN|HIRAM|LORAM|.
constexpr int ProcessorPort = 0x01;
constexpr int Loram = 0x01;
constexpr int Hiram = 0x02;
constexpr int Charen = 0x04;

// The 6510's vectors, RAM while the KERNAL is switched out.
constexpr int NmiVector = 0xFFFA;
constexpr int ResetVector = 0xFFFC;
constexpr int IrqVector = 0xFFFE;

// VIC-II.
constexpr int SpriteXRegister(int sprite) {
    return 0xD000 + 2 * sprite;
}
constexpr int SpriteYRegister(int sprite) {
    return 0xD001 + 2 * sprite;
}
constexpr int VicControl = 0xD011; // |RST8|ECM|BMM|DEN|RSEL|YSCROLL2..0|
constexpr int Rst8 = 0x80;         // bit 8 of the raster line (compare)
constexpr int Ecm = 0x40;          // extended colour mode; with BMM an invalid mode that shows black
constexpr int Bmm = 0x20;          // bitmap mode
constexpr int Den = 0x10;          // display enable
constexpr int Rsel = 0x08;         // 25 rows
constexpr int YScrollMask = 0x07;
constexpr int RasterLine = 0xD012;      // reads the line, writes the interrupt line (bits 0..7)
constexpr int SpriteXHighBits = 0xD010; // MxX8: bit 8 of each sprite's X
constexpr int SpriteEnable = 0xD015;
constexpr int VicControl2 = 0xD016; // |..|RES|MCM|CSEL|XSCROLL2..0|
constexpr int Csel = 0x08;          // 40 columns
constexpr int SpriteYExpand = 0xD017;
constexpr int VicMemory = 0xD018; // |VM13..VM10: screen k at k*$400|CB13..CB11|.|
constexpr int Cb13 = 0x08;        // the bitmap in the bank's upper half, at $2000
constexpr int VicScreenShift = 4; // VM13..VM10
constexpr int VicIrqStatus = 0xD019;
constexpr int VicIrqEnable = 0xD01A;
constexpr int RasterIrq = 0x01;        // |..|ILP|IMMC|IMBC|IRST|: the raster interrupt
constexpr int SpritePriority = 0xD01B; // MxDP: 1 puts the sprite behind the bitmap's 1 bits
constexpr int SpriteMulticolour = 0xD01C;
constexpr int SpriteXExpand = 0xD01D;
constexpr int BorderColour = 0xD020;
constexpr int SpriteColour(int sprite) {
    return 0xD027 + sprite;
}

// CIA 1: the keyboard matrix, columns out on port A, rows in on port B (0 = key down).
constexpr int KeyboardColumns = 0xDC00;
constexpr int KeyboardRows = 0xDC01;
constexpr int KeyboardColumnsDirection = 0xDC02;
constexpr int KeyboardRowsDirection = 0xDC03;
constexpr int Cia1IrqControl = 0xDC0D;
// CIA 2.
constexpr int Cia2PortA = 0xDD00; // bits 0..1: the VIC-II bank, inverted
constexpr int Cia2IrqControl = 0xDD0D;
// A CIA's interrupt control ($DC0D, $DD0D): written with bit 7 clear, each bit set is disabled.
constexpr int CiaClearMask = 0x7F;
constexpr int CiaSetMask = 0x80;
constexpr int CiaTimerA = 0x01;

// What the display programs set: the processor port with I/O at $D000 and RAM elsewhere (the
// vectors are theirs), the hires bitmap shown over 25 rows, and the bitmap at $6000 of the bank.
constexpr int RamAndIo = Charen | Loram;
constexpr int BitmapMode = Bmm | Den | Rsel;
constexpr int BitmapAt6000 = Cb13;

// Cia2PortA's bank bits for the VIC-II bank at $4000-$7FFF.
constexpr int VicBank4000 = 0x02;

} // namespace vexlo::io_registers
