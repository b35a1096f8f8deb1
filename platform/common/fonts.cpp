#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/host_paths.h"
#include "platform/text_encoding.h"

namespace {

// The Windows face names the list stands in for, as fontconfig aliases them.
constexpr const char* kStandInFaces[] = {
    "ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝", "標準明朝", "ＭＳ Ｐ明朝",
};
constexpr size_t kFaceLimit = 31;  // bytes of a face name (a LOGFONT holds 32)
// A family name no font has: what fontconfig adds to it is what it adds to
// any name, so the families an alias adds are those it adds beyond that.
constexpr const char* kNoSuchFamily = "quolen no such family";

bool sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Cuts a CP932 text to `limit` bytes without splitting a character.
void cut_sjis(std::string* s, size_t limit) {
  size_t keep = 0;
  for (size_t i = 0; i < s->size();) {
    const size_t n = sjis_lead(static_cast<unsigned char>((*s)[i])) && i + 1 < s->size() ? 2 : 1;
    if (i + n > limit) break;
    i += n;
    keep = i;
  }
  s->resize(keep);
}

// The fontconfig set-up: the host's, with the engine's aliases beside the
// program added. Null when fontconfig cannot be set up.
FcConfig* config() {
  static FcConfig* cfg = [] {
    FcConfig* c = FcInitLoadConfig();
    if (c == nullptr) return c;
    std::string program = plat_program_file();
    const size_t slash = program.rfind('/');
    if (slash != std::string::npos) {
      const std::string aliases = program.substr(0, slash + 1) + "quolen-fonts.conf";
      struct stat st;
      if (stat(aliases.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        FcConfigParseAndLoad(c, reinterpret_cast<const FcChar8*>(aliases.c_str()), FcFalse);
    }
    if (!FcConfigBuildFonts(c)) {
      FcConfigDestroy(c);
      return static_cast<FcConfig*>(nullptr);
    }
    return c;
  }();
  return cfg;
}

using PatternPtr = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;
PatternPtr pattern(FcPattern* p) { return PatternPtr(p, FcPatternDestroy); }

// The families of a pattern naming `family` once fontconfig's rules have run.
std::vector<std::string> substituted_families(const char* family) {
  std::vector<std::string> out;
  PatternPtr p = pattern(FcPatternCreate());
  FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(config(), p.get(), FcMatchPattern);
  FcChar8* s = nullptr;
  for (int k = 0; FcPatternGetString(p.get(), FC_FAMILY, k, &s) == FcResultMatch; ++k)
    out.emplace_back(reinterpret_cast<const char*>(s));
  return out;
}

// One family of the list while it is built: its face name, every name
// fontconfig gives it and its cover and spacing over all its fonts.
struct FamilyGroup {
  std::vector<std::string> names;  // UTF-8
  bool japanese = false, latin = false, fixed = true;
};

void add_entries(std::vector<PlatFontFamily>* list, const std::string& face, const FamilyGroup& g) {
  const uint8_t pitch = g.fixed ? 0 : 1;
  if (g.japanese) list->push_back({face, 0, pitch});
  if (!g.japanese || g.latin) list->push_back({face, 1, pitch});
}

std::vector<PlatFontFamily> build_list() {
  std::vector<PlatFontFamily> list;
  FcConfig* cfg = config();
  if (cfg == nullptr) return list;
  PatternPtr scalable = pattern(FcPatternCreate());
  FcPatternAddBool(scalable.get(), FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_LANG, nullptr);
  FcFontSet* fonts = FcFontList(cfg, scalable.get(), objects);
  FcObjectSetDestroy(objects);
  std::map<std::string, FamilyGroup> groups;  // by CP932 face name: sorted by its bytes
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcPattern* font = fonts->fonts[i];
    // The name a Japanese system shows: the last Japanese name, else the
    // last name (the family of the font's own style, not its wider family).
    std::vector<std::string> names;
    std::string chosen;
    bool chosen_japanese = false;
    FcChar8* s = nullptr;
    for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &s) == FcResultMatch; ++k) {
      names.emplace_back(reinterpret_cast<const char*>(s));
      FcChar8* lang = nullptr;
      const bool japanese = FcPatternGetString(font, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
                            std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0;
      if (japanese || !chosen_japanese) chosen = names.back(), chosen_japanese = japanese;
    }
    std::string face;
    if (chosen.empty() || !plat_utf8_to_sjis_exact(chosen, &face)) continue;
    cut_sjis(&face, kFaceLimit);
    if (face.empty()) continue;
    FamilyGroup& g = groups[face];
    for (std::string& n : names)
      if (std::find(g.names.begin(), g.names.end(), n) == g.names.end()) g.names.push_back(std::move(n));
    FcLangSet* langs = nullptr;
    if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch) {
      g.japanese |= FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
      g.latin |= FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("en")) == FcLangEqual;
    }
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
    g.fixed &= spacing == FC_DUAL || spacing == FC_MONO || spacing == FC_CHARCELL;
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  for (const auto& [face, g] : groups) add_entries(&list, face, g);

  // The stand-in names: the first family an alias adds that is installed.
  const std::vector<std::string> added_to_any = substituted_families(kNoSuchFamily);
  for (const char* name : kStandInFaces) {
    std::string face;
    if (!plat_utf8_to_sjis_exact(name, &face) || groups.count(face) != 0) continue;
    const FamilyGroup* target = nullptr;
    for (const std::string& f : substituted_families(name)) {
      if (f == name || std::find(added_to_any.begin(), added_to_any.end(), f) != added_to_any.end()) continue;
      for (const auto& [real_face, g] : groups) {
        for (const std::string& n : g.names)
          if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(n.c_str()),
                                 reinterpret_cast<const FcChar8*>(f.c_str())) == 0)
            target = &g;
        if (target) break;
      }
      if (target) break;
    }
    if (target) add_entries(&list, face, *target);
  }
  return list;
}

// FreeType and the opened faces.

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// Opened font files by path and face index; kept for the whole run.
FT_Face open_face(const std::string& file, int index) {
  static std::map<std::pair<std::string, int>, FT_Face> faces;
  auto key = std::make_pair(file, index);
  auto it = faces.find(key);
  if (it != faces.end()) return it->second;
  FT_Face face = nullptr;
  if (library() == nullptr || FT_New_Face(library(), file.c_str(), index, &face) != 0) face = nullptr;
  if (face != nullptr && !FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    face = nullptr;
  }
  faces.emplace(key, face);
  return face;
}

// What fontconfig chooses for a request: the face and whether it is to be
// made bold by hand.
struct MatchedFace {
  FT_Face face = nullptr;
  bool embolden = false;
};

MatchedFace match(FcPattern* request, bool bold) {
  MatchedFace m;
  FcConfig* cfg = config();
  if (cfg == nullptr) return m;
  FcPatternAddInteger(request, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(request, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(cfg, request, FcMatchPattern);
  FcDefaultSubstitute(request);
  FcResult result = FcResultNoMatch;
  PatternPtr found = pattern(FcFontMatch(cfg, request, &result));
  if (!found) return m;
  FcChar8* file = nullptr;
  int index = 0;
  FcBool embolden = FcFalse;
  if (FcPatternGetString(found.get(), FC_FILE, 0, &file) != FcResultMatch) return m;
  FcPatternGetInteger(found.get(), FC_INDEX, 0, &index);
  FcPatternGetBool(found.get(), FC_EMBOLDEN, 0, &embolden);
  m.face = open_face(reinterpret_cast<const char*>(file), index);
  m.embolden = embolden == FcTrue;
  return m;
}

// The face of a family name (UTF-8), by weight; resolved once.
MatchedFace face_of(const std::string& family, bool bold) {
  static std::map<std::pair<std::string, bool>, MatchedFace> known;
  auto key = std::make_pair(family, bold);
  auto it = known.find(key);
  if (it != known.end()) return it->second;
  PatternPtr p = pattern(FcPatternCreate());
  FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  MatchedFace m = match(p.get(), bold);
  known.emplace(key, m);
  return m;
}

// The face that draws what a face has no glyph for: fontconfig's choice
// for Japanese text.
MatchedFace japanese_face(bool bold) {
  static MatchedFace known[2];
  static bool resolved[2] = {};
  if (!resolved[bold]) {
    PatternPtr p = pattern(FcPatternCreate());
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(p.get(), FC_LANG, langs);
    FcLangSetDestroy(langs);
    known[bold] = match(p.get(), bold);
    resolved[bold] = true;
  }
  return known[bold];
}

// The Windows vertical metrics of a face in font units (the horizontal
// header's when it has no OS/2 table).
void win_metrics(FT_Face face, int64_t* ascent, int64_t* descent) {
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    *ascent = os2->usWinAscent;
    *descent = os2->usWinDescent;
  } else {
    *ascent = face->ascender;
    *descent = -static_cast<int64_t>(face->descender);
  }
  if (*ascent + *descent <= 0) *ascent = face->units_per_EM, *descent = 0;
}

}  // namespace

// One face at one size: the font of the engine's font slots. Fonts of the
// same face, height and weight are one object, counted by its users.
struct PlatFont {
  uint32_t id = 0;  // cache key of its glyphs
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  bool embolden = false;
  int32_t baseline = 0;          // row of the baseline in the image
  PlatFont* fallback = nullptr;  // the Japanese face at this height; made on first need
  bool fallback_made = false;
  int32_t cell_height = 0;
  bool bold = false;
  int64_t users = 0;
};

namespace {

struct FontKey {
  FT_Face face;
  bool embolden;
  int32_t cell_height;
  int32_t baseline_override;  // -1: the face's own
  bool operator<(const FontKey& o) const {
    return std::tie(face, embolden, cell_height, baseline_override) <
           std::tie(o.face, o.embolden, o.cell_height, o.baseline_override);
  }
};
std::map<FontKey, std::unique_ptr<PlatFont>>& fonts() {
  static std::map<FontKey, std::unique_ptr<PlatFont>> all;
  return all;
}
uint32_t next_font_id = 1;
// Sizes of fonts nobody uses are kept up to this many, for a script that
// goes back and forth between a few sizes.
constexpr size_t kIdleFontLimit = 64;

PlatFont* font_for(const MatchedFace& m, int32_t cell_height, bool bold, int32_t baseline_override) {
  if (m.face == nullptr || cell_height < 1) return nullptr;
  FontKey key{m.face, m.embolden, cell_height, baseline_override};
  auto it = fonts().find(key);
  if (it != fonts().end()) return it->second.get();
  auto f = std::make_unique<PlatFont>();
  if (FT_New_Size(m.face, &f->size) != 0) return nullptr;
  FT_Activate_Size(f->size);
  int64_t ascent = 0, descent = 0;
  win_metrics(m.face, &ascent, &descent);
  const int64_t em = m.face->units_per_EM > 0 ? m.face->units_per_EM : 2048;
  // The cell (ascent + descent) is the height asked for: the em is scaled
  // to match, in whole pixels as the hinted sizes of the host's rasteriser.
  const int64_t ppem = std::max<int64_t>(1, (int64_t{cell_height} * em + (ascent + descent) / 2) / (ascent + descent));
  if (FT_Set_Pixel_Sizes(m.face, 0, static_cast<FT_UInt>(std::min<int64_t>(ppem, 0xFFFF))) != 0) {
    FT_Done_Size(f->size);
    return nullptr;
  }
  f->id = next_font_id++;
  f->face = m.face;
  f->embolden = m.embolden;
  f->cell_height = cell_height;
  f->bold = bold;
  f->baseline = baseline_override >= 0 ? baseline_override : static_cast<int32_t>((ascent * ppem + em / 2) / em);
  PlatFont* raw = f.get();
  fonts().emplace(key, std::move(f));
  return raw;
}

void drop_idle_fonts() {
  size_t idle = 0;
  for (auto& [k, f] : fonts()) idle += f->users == 0;
  if (idle <= kIdleFontLimit) return;
  for (auto it = fonts().begin(); it != fonts().end();) {
    PlatFont* f = it->second.get();
    bool referenced = f->users > 0;
    // A font still named as another's fallback stays.
    for (auto& [k, other] : fonts()) referenced |= other->fallback == f;
    if (referenced) {
      ++it;
      continue;
    }
    FT_Done_Size(f->size);
    it = fonts().erase(it);
  }
}

// The code point of one CP932 character, 0 when it has none.
uint32_t code_point(const char* bytes, size_t length) {
  static iconv_t cd = iconv_open("UTF-32LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1) || length == 0) return 0;
  char* in = const_cast<char*>(bytes);
  size_t in_left = length;
  unsigned char out[8];
  char* o = reinterpret_cast<char*>(out);
  size_t out_left = sizeof out;
  const size_t r = iconv(cd, &in, &in_left, &o, &out_left);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (r == static_cast<size_t>(-1) || in_left != 0 || out_left != 4) return 0;
  return uint32_t{out[0]} | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16 | uint32_t{out[3]} << 24;
}

// The glyph cache: what a character leaves in the image, kept as the bytes
// of the rows and columns its ink touches (1 bits around the ink).
struct CachedGlyph {
  int32_t top = 0, rows = 0;          // image rows
  int32_t first_byte = 0, bytes = 0;  // byte columns of a row
  std::vector<uint8_t> data;          // rows x bytes
};
std::unordered_map<uint64_t, CachedGlyph> glyph_cache;
size_t glyph_cache_bytes = 0;
constexpr size_t kGlyphCacheLimit = 32u << 20;

uint64_t glyph_key(const PlatFont* f, int32_t side, uint32_t sjis) {
  return uint64_t{f->id} << 40 | uint64_t(static_cast<uint32_t>(side) & 0xFFFFFF) << 16 | (sjis & 0xFFFF);
}

// Clears the image bits under the set bits of a FreeType mono bitmap placed
// with its top-left pixel at (left, top), clipped to the image; `box` gets
// the bitmap's rectangle inside the image (all the ink lies in it).
void blit_mono(const FT_Bitmap& bm, int32_t left, int32_t top, uint8_t* image, int32_t side, CachedGlyph* box) {
  const int32_t stride = side / 8;
  const int32_t width = static_cast<int32_t>(bm.width);
  const int32_t bytes = (width + 7) / 8;
  const int32_t r0 = std::max(0, -top), r1 = std::min(static_cast<int32_t>(bm.rows), side - top);
  const int32_t x0 = std::max(0, left), x1 = std::min(side, left + width) - 1;
  if (bytes == 0 || r0 >= r1 || x0 > x1) return;
  // The bits of the last byte that belong to the bitmap.
  const uint8_t last_mask = static_cast<uint8_t>(0xFF00 >> (width - 8 * (bytes - 1)));
  // A bitmap whose rows lie wholly inside the image is cleared a shifted byte
  // at a time; one that crosses an edge bit by bit.
  const bool inside = left >= 0 && left + 8 * bytes <= side;
  const int32_t shift = left & 7, base = left >> 3;
  for (int32_t r = r0; r < r1; ++r) {
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    uint8_t* dst = image + static_cast<size_t>(top + r) * stride;
    if (inside) {
      // Image byte k takes the low bits of bitmap byte k - 1 and the high
      // bits of byte k; the last byte is masked to the bitmap's width.
      uint8_t* d = dst + base;
      const uint32_t last = src[bytes - 1] & last_mask;
      const uint32_t back = 8 - shift;
      int32_t k = 1;
      // Eight bytes at a time as one big-endian word: the bitmap's bits
      // shifted right by `shift`, the byte before them filling the top.
      for (; k + 8 < bytes; k += 8) {
        uint64_t bits, image_bits;
        std::memcpy(&bits, src + k, 8);
        std::memcpy(&image_bits, d + k, 8);
        bits = __builtin_bswap64(bits);
        const uint64_t before = shift != 0 ? uint64_t{src[k - 1]} << (64 - shift) : 0;
        image_bits &= __builtin_bswap64(~((bits >> shift) | before));
        std::memcpy(d + k, &image_bits, 8);
      }
      for (; k + 1 < bytes; ++k)
        d[k] &= static_cast<uint8_t>(~((uint32_t{src[k - 1]} << back) | (uint32_t{src[k]} >> shift)));
      if (bytes == 1) {
        d[0] &= static_cast<uint8_t>(~(last >> shift));
      } else {
        d[0] &= static_cast<uint8_t>(~(uint32_t{src[0]} >> shift));
        d[bytes - 1] &= static_cast<uint8_t>(~((uint32_t{src[bytes - 2]} << back) | (last >> shift)));
      }
      if (shift != 0) d[bytes] &= static_cast<uint8_t>(~(last << back));
      continue;
    }
    for (int32_t c = 0; c < width; ++c) {
      const int32_t px = left + c;
      if (px >= 0 && px < side && ((src[c >> 3] >> (7 - (c & 7))) & 1))
        dst[px >> 3] &= static_cast<uint8_t>(~(0x80 >> (px & 7)));
    }
  }
  box->top = top + r0;
  box->rows = r1 - r0;
  box->first_byte = x0 >> 3;
  box->bytes = (x1 >> 3) - box->first_byte + 1;
}

// Renders a glyph of `font` into the image; false when the face has no
// glyph for the code point.
bool render(PlatFont* font, uint32_t cp, uint8_t* image, int32_t side, CachedGlyph* box) {
  const FT_UInt index = FT_Get_Char_Index(font->face, cp);
  if (index == 0) return false;
  FT_Activate_Size(font->size);
  if (FT_Load_Glyph(font->face, index, FT_LOAD_TARGET_MONO) != 0) return true;
  FT_GlyphSlot slot = font->face->glyph;
  if (font->embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Embolden(slot);
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return true;
  if (slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return true;
  blit_mono(slot->bitmap, slot->bitmap_left, font->baseline - slot->bitmap_top, image, side, box);
  return true;
}

}  // namespace

const std::vector<PlatFontFamily>& plat_font_families() {
  static const std::vector<PlatFontFamily> list = build_list();
  return list;
}

PlatFont* plat_font_open(const char* face, int32_t cell_height, bool bold) {
  if (face == nullptr || cell_height < 1) return nullptr;
  PlatFont* f = font_for(face_of(plat_sjis_to_utf8(face), bold), cell_height, bold, -1);
  if (f != nullptr) f->users += 1;
  return f;
}

void plat_font_close(PlatFont* font) {
  if (font == nullptr) return;
  if (font->users > 0) font->users -= 1;
  drop_idle_fonts();
}

void plat_font_draw(PlatFont* font, const char* bytes, size_t length, uint8_t* image, int32_t side) {
  if (image == nullptr || side < 32 || side % 32 != 0) return;
  const size_t stride = static_cast<size_t>(side) / 8;
  std::memset(image, 0xFF, stride * static_cast<size_t>(side));
  if (font == nullptr || bytes == nullptr || length == 0) return;
  length = std::min<size_t>(length, 2);
  const uint32_t sjis = length == 2
                            ? uint32_t{static_cast<unsigned char>(bytes[0])} << 8 | static_cast<unsigned char>(bytes[1])
                            : static_cast<unsigned char>(bytes[0]);
  const uint64_t key = glyph_key(font, side, sjis);
  auto hit = glyph_cache.find(key);
  if (hit != glyph_cache.end()) {
    const CachedGlyph& g = hit->second;
    for (int32_t r = 0; r < g.rows; ++r)
      std::memcpy(image + static_cast<size_t>(g.top + r) * stride + g.first_byte,
                  g.data.data() + static_cast<size_t>(r) * g.bytes, static_cast<size_t>(g.bytes));
    return;
  }
  CachedGlyph box;
  const uint32_t cp = code_point(bytes, length);
  if (cp != 0 && !render(font, cp, image, side, &box)) {
    if (!font->fallback_made) {
      font->fallback_made = true;
      PlatFont* fb = font_for(japanese_face(font->bold), font->cell_height, font->bold, font->baseline);
      font->fallback = fb != font ? fb : nullptr;
    }
    if (font->fallback != nullptr) render(font->fallback, cp, image, side, &box);
  }
  box.data.resize(static_cast<size_t>(box.rows) * box.bytes);
  for (int32_t r = 0; r < box.rows; ++r)
    std::memcpy(box.data.data() + static_cast<size_t>(r) * box.bytes,
                image + static_cast<size_t>(box.top + r) * stride + box.first_byte, static_cast<size_t>(box.bytes));
  if (glyph_cache_bytes + box.data.size() > kGlyphCacheLimit) plat_font_clear_cache();
  glyph_cache_bytes += box.data.size() + sizeof(CachedGlyph);
  glyph_cache.emplace(key, std::move(box));
}

void plat_font_clear_cache() {
  glyph_cache.clear();
  glyph_cache_bytes = 0;
}
