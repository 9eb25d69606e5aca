/* Makes the preset Huffman tables of src/output/JpegPresetTables.cpp from JPEGs the program wrote
 * (thumbnails from a catalog's Thumb rows, preview files from its assets folder), all of one
 * sampling: the symbols of their quantised coefficients, read back with libjpeg, are counted as
 * the encoder codes them (DC differences per component in MCU order, AC runs and sizes, ZRL and
 * EOB), every symbol a baseline stream may hold counted once more so that any picture can be
 * coded, and libjpeg's own optimal-table builder makes the tables (at most 16 bits a code).
 *
 *   cc -O2 -o preset_huffman_tables preset_huffman_tables.c -ljpeg
 *   ./preset_huffman_tables thumbnail*.jpg > tables.txt
 *
 * Prints the luma DC, luma AC, chroma DC and chroma AC tables as C++ initialisers of
 * JpegHuffmanSpec (bits 1..16, then the values). Not built with the program. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

extern const int jpeg_natural_order[];
extern void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL *htbl, long freq[]);

static long counts[4][257];

static int magnitudeBits(int v)
{
    int n = 0;
    if (v < 0)
        v = -v;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

static int countFile(const char *path, int *sampling)
{
    FILE *file = fopen(path, "rb");
    if (!file) {
        fprintf(stderr, "%s: cannot open\n", path);
        return 0;
    }
    struct jpeg_decompress_struct d;
    struct jpeg_error_mgr error;
    d.err = jpeg_std_error(&error);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, file);
    jpeg_read_header(&d, TRUE);
    if (d.num_components != 3 || d.progressive_mode) {
        fprintf(stderr, "%s: not a baseline colour JPEG\n", path);
        jpeg_destroy_decompress(&d);
        fclose(file);
        return 0;
    }
    const int thisSampling = d.comp_info[0].h_samp_factor * 10 + d.comp_info[0].v_samp_factor;
    if (*sampling && *sampling != thisSampling) {
        fprintf(stderr, "%s: another sampling than the files before it\n", path);
        jpeg_destroy_decompress(&d);
        fclose(file);
        return 0;
    }
    *sampling = thisSampling;
    jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&d);
    int last[3] = {0, 0, 0};
    for (JDIMENSION my = 0; my < d.MCU_rows_in_scan; ++my)
        for (JDIMENSION mx = 0; mx < d.MCUs_per_row; ++mx)
            for (int c = 0; c < 3; ++c) {
                const jpeg_component_info *ci = &d.comp_info[c];
                const int hs = ci->h_samp_factor, vs = ci->v_samp_factor;
                JBLOCKARRAY rows =
                    (*d.mem->access_virt_barray)((j_common_ptr)&d, coefficients[c], my * vs, (JDIMENSION)vs, FALSE);
                const int table = c ? 2 : 0;
                for (int v = 0; v < vs; ++v)
                    for (int h = 0; h < hs; ++h) {
                        const JCOEF *block = rows[v][mx * hs + h];
                        counts[table][magnitudeBits(block[0] - last[c])]++;
                        last[c] = block[0];
                        int run = 0;
                        for (int k = 1; k < 64; ++k) {
                            const int coefficient = block[jpeg_natural_order[k]];
                            if (!coefficient) {
                                ++run;
                                continue;
                            }
                            for (; run > 15; run -= 16)
                                counts[table + 1][0xF0]++;
                            counts[table + 1][(run << 4) + magnitudeBits(coefficient)]++;
                            run = 0;
                        }
                        if (run > 0)
                            counts[table + 1][0]++;
                    }
            }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(file);
    return 1;
}

int main(int argc, char **argv)
{
    int sampling = 0, files = 0;
    for (int i = 1; i < argc; ++i)
        files += countFile(argv[i], &sampling);
    if (files == 0) {
        fprintf(stderr, "usage: %s file.jpg...\n", argv[0]);
        return 1;
    }
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr error;
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    static const char *const names[4] = {"luma DC", "luma AC", "chroma DC", "chroma AC"};
    printf("// %d files, sampling %dx%d\n", files, sampling / 10, sampling % 10);
    for (int t = 0; t < 4; ++t) {
        long frequencies[257];
        memcpy(frequencies, counts[t], sizeof frequencies);
        if (t % 2 == 0) {
            for (int s = 0; s <= 11; ++s)
                frequencies[s]++;
        } else {
            frequencies[0x00]++;
            frequencies[0xF0]++;
            for (int run = 0; run < 16; ++run)
                for (int size = 1; size <= 10; ++size)
                    frequencies[(run << 4) + size]++;
        }
        frequencies[256] = 1; /* libjpeg's reserved code point */
        JHUFF_TBL *table = jpeg_alloc_huff_table((j_common_ptr)&c);
        jpeg_gen_optimal_table(&c, table, frequencies);
        int n = 0;
        printf("// %s\n{{", names[t]);
        for (int i = 1; i <= 16; ++i) {
            printf("%s%d", i > 1 ? ", " : "", table->bits[i]);
            n += table->bits[i];
        }
        printf("},\n {");
        for (int i = 0; i < n; ++i)
            printf("%s0x%02x", i ? (i % 16 ? ", " : ",\n  ") : "", table->huffval[i]);
        printf("}},\n");
    }
    jpeg_destroy_compress(&c);
    return 0;
}
