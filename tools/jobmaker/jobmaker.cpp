// lumidesk-jobmaker: makes a print job as the capture side leaves it, for tests, benchmarks and
// the demo. It renders pages of realistic content (text in several sizes, rules and boxes, a
// grey photo-like area) at 200 dpi, stacks them into grey PNG images named "<dir>/job_<id>_<k>"
// and writes the UTF-16LE job file "<dir>/<title>__ps__<id>" that lists them.
#include "capture/job_listing.h"

#include <png.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The default size is A4 at 200 dpi: 210 mm / 25.4 × 200 ≈ 1653.5, rounded to 1654, and 297 mm
// gives 2339. main rejects fewer than 1 page, a negative perImage, sides under 16 pixels, a
// relative folder and a title containing '/'.
struct Options {
    std::string folder;
    int pages = 3;
    int perImage = 0; // 0: all pages in one image
    int id = 1;
    std::string title = "Quarterly report";
    int width = 1654; // A4 at 200 dpi
    int height = 2339;
    bool lineFeedsOnly = false;
    unsigned seed = 1;
};

// main returns this 2 unchanged as the exit code for bad usage.
int Usage() {
    std::cerr << "usage: lumidesk-jobmaker --out DIR [--pages N] [--per-image M] [--id ID]\n"
                 "                         [--title TEXT] [--size WxH] [--lf] [--seed S]\n"
                 "Writes DIR/job_<ID>_<k> (grey PNG, M pages stacked in each; M=0: all in one)\n"
                 "and the job file DIR/<TEXT>__ps__<ID>, whose path it prints.\n";
    return 2;
}

// One grey page with one byte per pixel, in rows of width bytes, where 0 is black and 255 white.
struct Page {
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
    // The size_t cast keeps y × width from overflowing int on large pages.
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    // Clips the rectangle [x0,x1)×[y0,y1) to the page. The std::max keeps the end from falling
    // before the start, so a rectangle lying left of the page fills nothing.
    void Fill(int x0, int y0, int x1, int y1, std::uint8_t value) {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, width);
        y1 = std::min(y1, height);
        for (int y = y0; y < y1; ++y) {
            std::fill(row(y) + x0, row(y) + std::max(x0, x1), value);
        }
    }
};

// Glyphs of one TrueType font, rendered once per size and character.
class Font {
public:
    // Reads the whole file. Returns false for a file that is unreadable, empty or not parsable by
    // stb_truetype, and the caller then draws without that font. data_ must outlive info_, which
    // points into it.
    bool Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        data_.assign(std::istreambuf_iterator<char>(in), {});
        return !data_.empty() &&
               stbtt_InitFont(&info_, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0));
    }

    // Draws text with its baseline at y; returns the x after it.
    int Draw(Page& page, int x, int y, float pixels, const std::string& text) {
        const float scale = stbtt_ScaleForPixelHeight(&info_, pixels);
        for (unsigned char c : text) {
            const Glyph& g = Get(c, pixels, scale);
            for (int gy = 0; gy < g.h; ++gy) {
                const int py = y + g.yoff + gy;
                if (py < 0 || py >= page.height) {
                    continue;
                }
                for (int gx = 0; gx < g.w; ++gx) {
                    const int px = x + g.xoff + gx;
                    if (px < 0 || px >= page.width) {
                        continue;
                    }
                    std::uint8_t& p = page.row(py)[px];
                    // Darkens instead of painting over. Full coverage (255) gives black and zero
                    // coverage leaves the pixel as it was. A pixel at 200 under coverage 128
                    // becomes 200 × 127 / 255 = 99, so text over shading darkens it rather than
                    // replacing it.
                    p = static_cast<std::uint8_t>(p * (255 - g.bitmap[gy * g.w + gx]) / 255);
                }
            }
            // Glyphs are placed by their rounded advance only, without kerning. Width sums the
            // same advances, so Paragraph's line breaks match what Draw covers.
            x += g.advance;
        }
        return x;
    }

    int Width(float pixels, const std::string& text) {
        const float scale = stbtt_ScaleForPixelHeight(&info_, pixels);
        int w = 0;
        for (unsigned char c : text) {
            w += Get(c, pixels, scale).advance;
        }
        return w;
    }

private:
    struct Glyph {
        int w = 0, h = 0, xoff = 0, yoff = 0, advance = 0;
        std::vector<std::uint8_t> bitmap;
    };

    const Glyph& Get(unsigned char c, float pixels, float scale) {
        // Sizes are keyed in eighths of a pixel, truncated: 24.0 and 24.1 both give 192 and share
        // the glyphs rendered at whichever size came first.
        const auto key = std::make_pair(static_cast<int>(pixels * 8), static_cast<int>(c));
        auto it = cache_.find(key);
        if (it != cache_.end()) {
            return it->second;
        }
        Glyph g;
        int advance = 0;
        int bearing = 0;
        stbtt_GetCodepointHMetrics(&info_, c, &advance, &bearing);
        g.advance = static_cast<int>(std::lround(advance * scale));
        unsigned char* bitmap =
            stbtt_GetCodepointBitmap(&info_, scale, scale, c, &g.w, &g.h, &g.xoff, &g.yoff);
        if (bitmap) {
            g.bitmap.assign(bitmap, bitmap + g.w * g.h);
            stbtt_FreeBitmap(bitmap, nullptr);
        }
        // The returned reference stays valid across later insertions because std::map never moves
        // its nodes. A character with no bitmap is cached with an empty one.
        return cache_.emplace(key, std::move(g)).first->second;
    }

    std::vector<unsigned char> data_;
    stbtt_fontinfo info_{};
    std::map<std::pair<int, int>, Glyph> cache_;
};

const char* const kWords[] = {
    "invoice", "quarter", "revenue",   "customer",   "delivery",  "the",    "and",       "of",
    "to",      "account", "balance",   "payment",    "terms",     "within", "thirty",    "days",
    "order",   "number",  "service",   "contract",   "agreement", "shall",  "be",        "in",
    "for",     "with",    "report",    "figures",    "total",     "net",    "gross",     "tax",
    "period",  "signed",  "reference", "department", "regional",  "office", "please",    "note",
    "that",    "all",     "amounts",   "are",        "stated",    "euro",   "excluding", "VAT",
};

// Bundles the page, the two fonts (either may be null) and a generator shared with RenderPage.
// Each draw takes numbers from that generator in turn, so a page's content depends on the order of
// calls.
struct Painter {
    Page& page;
    Font* regular;
    Font* bold;
    std::mt19937& random;

    // words must be at least 1, since text[0] is capitalised; Paragraph passes values from 6 to
    // 16.
    std::string Sentence(int words) {
        std::string text;
        std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
        for (int i = 0; i < words; ++i) {
            text += (i ? " " : "") + std::string(kWords[pick(random)]);
        }
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return text + ".";
    }

    // Fallback without a font: each word a dark bar of its width.
    int Text(Font* font, int x, int y, float size, const std::string& text) {
        if (font) {
            return font->Draw(page, x, y, size, text);
        }
        // Allows half the size per character: "tax " at size 24 gives a bar 48 pixels wide,
        // reaching from 16 pixels above the baseline down to it.
        const int w = static_cast<int>(text.size() * size * 0.5f);
        page.Fill(x, y - static_cast<int>(size * 0.7f), x + w, y, 40);
        return x + w;
    }

    int TextWidth(Font* font, float size, const std::string& text) {
        return font ? font->Width(size, text) : static_cast<int>(text.size() * size * 0.5f);
    }

    // A paragraph set flush left between left and right; returns the y below it.
    int Paragraph(int left, int right, int y, float size, int sentences) {
        std::string text;
        std::uniform_int_distribution<int> length(6, 16);
        for (int i = 0; i < sentences; ++i) {
            text += (i ? " " : "") + Sentence(length(random));
        }
        // At size 32 the lines are 43 pixels apart (32 × 1.35 = 43.2, truncated).
        const int lineHeight = static_cast<int>(size * 1.35f);
        int x = left;
        y += lineHeight;
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find(' ', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string word = text.substr(start, end - start);
            const int w = TextWidth(regular, size, word + " ");
            if (x + w > right && x > left) {
                x = left;
                y += lineHeight;
            }
            x = Text(regular, x, y, size, word + " ");
            start = end + 1;
        }
        return y + lineHeight / 2;
    }

    // A grey, photo-like picture: smooth shapes, shading and grain.
    void Photo(int x0, int y0, int w, int h) {
        std::normal_distribution<float> grain(0.f, 9.f);
        const float cx = w * 0.6f;
        const float cy = h * 0.45f;
        for (int y = 0; y < h && y0 + y < page.height; ++y) {
            std::uint8_t* row = page.row(y0 + y);
            for (int x = 0; x < w && x0 + x < page.width; ++x) {
                const float sky = 200.f - 90.f * y / h;
                const float hill = std::sin(x * 0.012f) * 40.f + h * 0.65f;
                float v = y > hill ? 90.f + 30.f * std::sin(x * 0.05f + y * 0.03f) : sky;
                const float d = std::hypot(x - cx, y - cy);
                if (d < h * 0.18f) {
                    v = 235.f - d * 0.4f;
                }
                v += grain(random);
                row[x0 + x] = static_cast<std::uint8_t>(std::clamp(v, 0.f, 255.f));
            }
        }
        page.Fill(x0, y0, x0 + w, y0 + 3, 0);
        page.Fill(x0, y0 + h - 3, x0 + w, y0 + h, 0);
        page.Fill(x0, y0, x0 + 3, y0 + h, 0);
        page.Fill(x0 + w - 3, y0, x0 + w, y0 + h, 0);
    }

    // Draws a grid of rows by four columns. There is a 2-pixel rule at each row boundary (4 pixels
    // under the first row) and a 2-pixel rule at each column boundary. The first row holds bold
    // words from kWords and the others random amounts from 100.00 to 99999.00, each baseline half
    // the size above the row's lower rule. Returns y one row height below the table.
    int Table(int left, int right, int y, int rows, float size) {
        const int rowHeight = static_cast<int>(size * 1.8f);
        const int columns = 4;
        const int columnWidth = (right - left) / columns;
        for (int r = 0; r <= rows; ++r) {
            page.Fill(left, y + r * rowHeight, right, y + r * rowHeight + (r == 1 ? 4 : 2), 0);
        }
        for (int c = 0; c <= columns; ++c) {
            const int x = left + c * columnWidth;
            page.Fill(x, y, x + 2, y + rows * rowHeight, 0);
        }
        // The shading starts 2 pixels in, so the top rule and the left column rule stay black.
        page.Fill(left + 2, y + 2, right, y + rowHeight, 215); // shaded header row
        std::uniform_int_distribution<int> amount(100, 99999);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const std::string cell = r == 0 ? std::string(kWords[c * 7 % std::size(kWords)])
                                                : std::to_string(amount(random)) + ".00";
                Text(r == 0 ? bold : regular, left + c * columnWidth + 12,
                     y + (r + 1) * rowHeight - static_cast<int>(size * 0.5f), size, cell);
            }
        }
        return y + rows * rowHeight + rowHeight;
    }
};

void RenderPage(Page& page, int number, int pages, Font* regular, Font* bold, unsigned seed,
                const std::string& title) {
    std::fill(page.pixels.begin(), page.pixels.end(), 255);
    // Each page gets its own generator from the seed and its number, so a page looks the same
    // whatever perImage is and whichever other pages are made.
    std::mt19937 random(seed * 7919u + static_cast<unsigned>(number));
    Painter p{page, regular, bold, random};
    // On the default page, margin is 1654 / 11 = 150 pixels and the body size is 2339 / 71 ≈ 32.9
    // pixels.
    const int margin = page.width / 11;
    const int left = margin;
    const int right = page.width - margin;
    const float body = page.height / 71.f; // 12 pt at 200 dpi on A4
    int y = margin;
    p.Text(bold ? bold : regular, left, y + static_cast<int>(body * 2), body * 2.2f, title);
    y += static_cast<int>(body * 3);
    page.Fill(left, y, right, y + 5, 0);
    y += 20;
    y = p.Paragraph(left, right, y, body * 0.75f, 2);
    y = p.Paragraph(left, right, y, body, 5);
    const int photoHeight = page.height / 6;
    // Odd pages get a photo with a narrow paragraph beside it, starting at the same y. That
    // paragraph's end is discarded and y moves past the photo only. Even pages get an 8-row table.
    if (number % 2 == 1) {
        p.Photo(left, y + 10, (right - left) * 2 / 3, photoHeight);
        p.Paragraph(left + (right - left) * 2 / 3 + 20, right, y, body * 0.8f, 3);
        y += photoHeight + 40;
    } else {
        y = p.Table(left, right, y + 10, 8, body);
    }
    y = p.Paragraph(left, right, y, body, 6);
    y = p.Paragraph(left, right, y, body * 1.4f, 1);
    // Filler paragraphs are added until y reaches two margins above the bottom, and the last one
    // may run past that line.
    while (y < page.height - margin * 2) {
        y = p.Paragraph(left, right, y, body, 4);
    }
    // Footer: a 2-pixel rule one margin above the bottom, with the page number below it.
    page.Fill(left, page.height - margin, right, page.height - margin + 2, 0);
    p.Text(regular, left, page.height - margin + static_cast<int>(body * 1.2f), body * 0.7f,
           "Page " + std::to_string(number) + " of " + std::to_string(pages));
}

// Writes all pages as one grey image, stacked in order, using the width of the first page. Page k
// occupies rows (k − 1) × height to k × height − 1. Expects a non-empty vector of equally sized
// pages.
bool WritePng(const std::string& path, std::vector<Page>& pages) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp; the structures are then freed and the
    // file closed.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    const int width = pages.front().width;
    const int height = pages.front().height * static_cast<int>(pages.size());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // 7874 pixels per metre is 200 dpi (200 / 0.0254 ≈ 7874).
    png_set_pHYs(png, info, 7874, 7874, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (Page& page : pages) {
        for (int y = 0; y < page.height; ++y) {
            png_write_row(png, page.row(y));
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The result of fclose counts, so a failed final write is reported.
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the value and skips over it; a flag given last gets "".
        // Numbers go through atoi, so text that is not a number reads 0, which the check on pages
        // then rejects.
        auto value = [&]() -> std::string {
            return i + 1 < argc ? argv[++i] : "";
        };
        if (a == "--out") {
            o.folder = value();
        } else if (a == "--pages") {
            o.pages = std::atoi(value().c_str());
        } else if (a == "--per-image") {
            o.perImage = std::atoi(value().c_str());
        } else if (a == "--id") {
            o.id = std::atoi(value().c_str());
        } else if (a == "--title") {
            o.title = value();
        } else if (a == "--size") {
            const std::string size = value();
            if (std::sscanf(size.c_str(), "%dx%d", &o.width, &o.height) != 2) {
                return Usage();
            }
        } else if (a == "--lf") {
            o.lineFeedsOnly = true;
        } else if (a == "--seed") {
            o.seed = static_cast<unsigned>(std::atoi(value().c_str()));
        } else {
            return Usage();
        }
    }
    // The title becomes part of a file name, so it may not contain '/'.
    if (o.folder.empty() || o.folder.front() != '/' || o.pages < 1 || o.perImage < 0 ||
        o.width < 16 || o.height < 16 || o.title.find('/') != std::string::npos) {
        return Usage();
    }
    // Trailing slashes are dropped but "/" itself is kept, so the names built below contain no
    // "//".
    while (o.folder.size() > 1 && o.folder.back() == '/') {
        o.folder.pop_back();
    }
    if (o.folder.find('.') != std::string::npos) {
        // The page-count rule reads 0 when a '.' stands in a folder of an entry.
        std::cerr << "lumidesk-jobmaker: the folder must not contain a '.'\n";
        return 2;
    }
    Font regular;
    Font bold;
    // Without a font file the pages still render, with bars in place of text.
    const bool haveRegular = regular.Load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const bool haveBold = bold.Load("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");

    // Example: 5 pages with --per-image 2 give images k = 1, 2, 3 holding 2, 2 and 1 pages;
    // --per-image 0 puts all 5 in image 1.
    const int perImage = o.perImage == 0 ? o.pages : o.perImage;
    std::vector<lumi::capture::JobImage> images;
    int number = 1;
    for (int k = 1; number <= o.pages; ++k) {
        const int count = std::min(perImage, o.pages - number + 1);
        std::vector<Page> pages(count, Page{o.width, o.height, {}});
        for (Page& page : pages) {
            page.pixels.resize(static_cast<std::size_t>(o.width) * o.height);
            RenderPage(page, number++, o.pages, haveRegular ? &regular : nullptr,
                       haveBold ? &bold : nullptr, o.seed, o.title);
        }
        const std::string image =
            o.folder + "/" + lumi::capture::JobImageName(std::to_string(o.id), k);
        if (!WritePng(image, pages)) {
            std::cerr << "lumidesk-jobmaker: cannot write " << image << "\n";
            return 1;
        }
        // Each image is recorded with its path and page count and then passed to JobFileBytes with
        // the line ending chosen by --lf.
        images.push_back({image, count});
    }
    const std::string job = lumi::capture::JobFileBytes(images, o.lineFeedsOnly ? "\n" : "\r\n");
    const std::string jobPath =
        o.folder + "/" + lumi::capture::JobFileName(o.title, std::to_string(o.id));
    std::ofstream out(jobPath, std::ios::binary | std::ios::trunc);
    out.write(job.data(), static_cast<std::streamsize>(job.size()));
    // flush reports both a failed open and a failed write, since the stream's state carries both.
    if (!out.flush()) {
        std::cerr << "lumidesk-jobmaker: cannot write " << jobPath << "\n";
        return 1;
    }
    // Only the job path goes to stdout, so a caller can capture it.
    std::cout << jobPath << "\n";
    return 0;
}
