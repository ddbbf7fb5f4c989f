/* The boundary between Velmora and its FFmpeg module (libvelmora-thumb.so),
 * a plain C interface so that the module is loaded only when a picture is
 * first wanted: linking FFmpeg into the programs would load its hundred-odd
 * libraries at every start. */
#pragma once

/* C, not C++: the C++ checks of the tree do not apply here. */
/* NOLINTBEGIN(modernize-deprecated-headers, modernize-use-using, modernize-redundant-void-arg) */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills buf with up to size bytes of the stream: the count, 0 at its end. */
typedef int (*VelmoraReadFn)(void* opaque, uint8_t* buf, int size);

typedef struct VelmoraThumbApi {
    int abi; /* VELMORA_THUMB_ABI */
    /* Decodes the first video picture of an MPEG program stream and scales it
     * to width at the display aspect the stream declares. 1 and a malloc'd
     * RGB24 picture on success, 0 when there is none. */
    int (*decode_first_picture)(VelmoraReadFn read, void* opaque, int width, uint8_t** rgb,
                                int* out_width, int* out_height);
    /* A picture file of an RGB24 picture in format (VELMORA_PICTURE_PNG or
     * VELMORA_PICTURE_JPEG); 1 and malloc'd bytes on success. */
    int (*encode_picture)(const uint8_t* rgb, int width, int height, int format, uint8_t** file,
                          size_t* size);
    void (*release)(void* p);
} VelmoraThumbApi;

#define VELMORA_THUMB_ABI 2
#define VELMORA_PICTURE_PNG 0
#define VELMORA_PICTURE_JPEG 1

#define VELMORA_THUMB_ENTRY "velmora_thumb_api"

typedef const VelmoraThumbApi* (*VelmoraThumbEntryFn)(void);

#ifdef __cplusplus
}
#endif
/* NOLINTEND(modernize-deprecated-headers, modernize-use-using, modernize-redundant-void-arg) */
