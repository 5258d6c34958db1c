/* The libvips peer of bench/convert: the same pipeline as the conversion with threshold, in one
 * process: each source image cut into its pages, each page turned when landscape, fitted or
 * stretched to 1728x2292 on white, thresholded (above 123 white), and all pages saved as one
 * multi-page bilevel CCITT TIFF (libvips writes Group 4 only).
 * usage: vips_peer OUTPUT.tif PAGES_PER_IMAGE IMAGE... */
#include <stdio.h>
#include <stdlib.h>
#include <vips/vips.h>

static VipsImage* page_of(VipsImage* source, int top, int height, VipsObject* scope) {
    VipsImage** t = (VipsImage**)vips_object_local_array(scope, 8);
    VipsImage* page;
    if (vips_crop(source, &t[0], 0, top, source->Xsize, height, NULL))
        return NULL;
    page = t[0];
    if (page->Ysize < page->Xsize) {
        if (vips_rot(page, &t[1], VIPS_ANGLE_D270, NULL))
            return NULL;
        page = t[1];
    }
    if (page->Ysize >= 2292 || page->Xsize >= 1728) {
        double scale = 1728.0 / page->Xsize;
        if (2292.0 / page->Ysize < scale)
            scale = 2292.0 / page->Ysize;
        if (vips_resize(page, &t[2], scale, "kernel", VIPS_KERNEL_LINEAR, NULL))
            return NULL;
        double white[1] = {255};
        if (vips_gravity(t[2], &t[3], VIPS_COMPASS_DIRECTION_CENTRE, 1728, 2292, "extend",
                         VIPS_EXTEND_BACKGROUND, "background", vips_array_double_new(white, 1),
                         NULL))
            return NULL;
        page = t[3];
    } else {
        if (vips_resize(page, &t[3], 1728.0 / page->Xsize, "vscale", 2292.0 / page->Ysize, "kernel",
                        VIPS_KERNEL_LINEAR, NULL))
            return NULL;
        page = t[3];
    }
    if (vips_relational_const1(page, &t[4], VIPS_OPERATION_RELATIONAL_MORE, 123, NULL))
        return NULL;
    return t[4];
}

int main(int argc, char** argv) {
    if (VIPS_INIT(argv[0]) || argc < 4)
        return 2;
    VipsObject* scope = VIPS_OBJECT(vips_image_new());
    int per_image = atoi(argv[2]);
    VipsImage* pages[4096];
    int n = 0;
    for (int i = 3; i < argc; ++i) {
        VipsImage** t = (VipsImage**)vips_object_local_array(scope, 2);
        if (!(t[0] = vips_image_new_from_file(argv[i], NULL)))
            return 1;
        if (vips_colourspace(t[0], &t[1], VIPS_INTERPRETATION_B_W, NULL))
            return 1;
        int height = t[1]->Ysize / per_image;
        for (int k = 0; k < per_image && n < 4096; ++k)
            if (!(pages[n++] = page_of(t[1], k * height, height, scope)))
                return 1;
    }
    VipsImage* joined;
    if (vips_arrayjoin(pages, &joined, n, "across", 1, NULL))
        return 1;
    VipsImage* out;
    if (vips_copy(joined, &out, NULL))
        return 1;
    vips_image_set_int(out, "page-height", 2292);
    if (vips_tiffsave(out, argv[1], "compression", VIPS_FOREIGN_TIFF_COMPRESSION_CCITTFAX4,
                      "bitdepth", 1, "xres", 600 / 25.4, "yres", 600 / 25.4, NULL)) {
        fprintf(stderr, "%s\n", vips_error_buffer());
        return 1;
    }
    g_object_unref(out);
    g_object_unref(joined);
    g_object_unref(scope);
    vips_shutdown();
    return 0;
}
