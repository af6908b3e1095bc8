// The library's two builds and everything that differs between them, chosen when it is compiled.
// The front panel carries the full build; the firmware loader carries an older one, which its
// target (communications_loader) compiles with VX_LOADER_BUILD defined, for itself and for every
// target that links it. Each switch is 0 or 1; code tests it with #if.
//
//   VX_VERSION_TEXT                  what every component's Version reads
//   VX_PASS_REREADS_MODEM_STATUS     a dispatch pass reads the modem status (clearing its change
//                                    bits) again before its status and receive triggers
//   VX_SHORT_FILE_NAMES              TraceName and LogName are short strings (at most 255 bytes)
//   VX_TERMINAL_CELL_PADDING         tmSetCharHPadding/tmSetCharVPadding widen the terminal's cell
//   VX_CURSOR_SHAPE_COMMANDS         the emulator commands ecCursorOff, ecCursorUnderline, ecCursorBlock
//   VX_ANSWERBACK_COMMAND            ecAnswerback sends the emulator's answerback
#pragma once

#if defined(VX_LOADER_BUILD)
#define VX_VERSION_TEXT "v4.05"
#define VX_PASS_REREADS_MODEM_STATUS 0
#define VX_SHORT_FILE_NAMES 1
#define VX_TERMINAL_CELL_PADDING 0
#define VX_CURSOR_SHAPE_COMMANDS 0
#define VX_ANSWERBACK_COMMAND 0
#else
#define VX_VERSION_TEXT "v4.06"
#define VX_PASS_REREADS_MODEM_STATUS 1
#define VX_SHORT_FILE_NAMES 0
#define VX_TERMINAL_CELL_PADDING 1
#define VX_CURSOR_SHAPE_COMMANDS 1
#define VX_ANSWERBACK_COMMAND 1
#endif
