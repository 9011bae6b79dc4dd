/* kyrolink: drives USB CW keyer interfaces (HID, vendor 0x0BFE, product 0x0E00).
 *
 * Every export takes and returns 32-bit integers (kyrolinkWriteCmd and kyrolinkLastMessage
 * also take a pointer). Unless stated otherwise 0 is success and -1 failure; an id is valid
 * when it is 0..15 and its entry holds a connection. An argument outside its range gives -1
 * and nothing is sent. A host loads the library with dlopen and
 * binds the exports by name. */
#ifndef KYROLINK_KYROLINK_H
#define KYROLINK_KYROLINK_H

#include <stdint.h>

#if defined(_WIN32)
#define KYROLINK_CALL __stdcall
#if defined(KYROLINK_BUILDING)
#define KYROLINK_API __declspec(dllexport)
#else
#define KYROLINK_API __declspec(dllimport)
#endif
#else
#define KYROLINK_CALL
#define KYROLINK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the first keyer no id holds yet; the lowest free id (0..15), or -1. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkOpen(int32_t unused);
/* Cancels transmission, ends the connection and frees the id. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkClose(int32_t id);
/* Port 0 (command 1) or port 1 (command 2), value 0..255; 254 keys down, 255 up. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkWriteData(int32_t id, int32_t port, int32_t value);
/* The remembered port value: always 255. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkReadData(int32_t id, int32_t port);
/* A code page 932 single byte (0..255, or -128..-1 as a signed char) keyed by the interface;
 * -1 for a byte without a code. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkPutChar(int32_t id, int32_t character);
/* One Morse code byte 1..255: elements from the top bit (0 dot, 1 dash), then a closing 1. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkPutCode(int32_t id, int32_t code);
/* The interface's status nibble 0..15; 15: it takes no further code. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkIsTxBusy(int32_t id);
/* Flags are 0..255, nonzero on; the PTT times 0..255 each. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetPTT(int32_t id, int32_t on);
KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetPTTParam(int32_t id, int32_t first, int32_t second);
KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetPaddle(int32_t id, int32_t on);
/* 5..50 words per minute. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetWPM(int32_t id, int32_t wpm);
KYROLINK_API int32_t KYROLINK_CALL kyrolinkGetWPM(int32_t id);
KYROLINK_API int32_t KYROLINK_CALL kyrolinkTxCancel(int32_t id);
/* The window on the local message bus told of status changes with the registered message
 * "KYROLINK.DLL" (first parameter 0, second the status). */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetCallbackWindow(int32_t id, int32_t window);
/* Side tone 0..15 (interfaces of version 23 and above). */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkSetSideTone(int32_t id, int32_t tone);
KYROLINK_API int32_t KYROLINK_CALL kyrolinkGetVersion(int32_t id);
/* Sends 8 bytes as one output report; byte 0, the report id, must be 0. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkWriteCmd(int32_t id, const uint8_t* command);

/* What the library would have shown in a message box since the last kyrolinkOpen (UTF-8):
 * copies it NUL-terminated into buffer (truncated to size - 1 bytes) and returns its full
 * length in bytes, 0 when there is none. */
KYROLINK_API int32_t KYROLINK_CALL kyrolinkLastMessage(char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif

#endif
