/*
 * Checks the json_coding helpers: the type rules of read, readOptional and readOr, the JSON forms
 * of Rect and Uuid, the file write that refuses non-finite numbers, and the conversion between
 * paths and file URLs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "model/file_io.h"
#include "model/json_coding.h"

namespace fs = std::filesystem;

TEST(JsonCoding, NumbersBooleansAndStringsAreChecked) {
    Json doc = Json::parse(R"({"i": 3, "f": 3.0, "frac": 2.5, "b": true, "zero": 0, "s": "a\/b"})");
    EXPECT_EQ(read<std::int64_t>(doc, "i"), 3);
    // 3.0 reads as the integer 3 because it has no fractional part; 2.5 on the next line is
    // refused.
    EXPECT_EQ(read<std::int64_t>(doc, "f"), 3);
    EXPECT_THROW(read<std::int64_t>(doc, "frac"), DecodingError);
    EXPECT_TRUE(read<bool>(doc, "b"));
    // The number 0 is not taken as false; a boolean must be a JSON boolean.
    EXPECT_THROW(read<bool>(doc, "zero"), DecodingError);
    // The JSON escape "\/" reads as a plain slash.
    EXPECT_EQ(read<std::string>(doc, "s"), "a/b");
    EXPECT_THROW(read<double>(doc, "missing"), DecodingError);
}

TEST(JsonCoding, NullOptionalReadsAsAbsentButNullRequiredFails) {
    Json doc = Json::parse(R"({"a": null})");
    EXPECT_FALSE(readOptional<double>(doc, "a").has_value());
    // readOr falls back to its default for null, just as readOptional gives no value.
    EXPECT_EQ(readOr<double>(doc, "a", 7.0), 7.0);
    EXPECT_THROW(read<double>(doc, "a"), DecodingError);
}

TEST(JsonCoding, GeometryAndUuidForms) {
    Rect r(1, 2, 3, 4);
    // A Rect is written as two pairs of numbers, and the flat four-number form is refused when
    // read.
    EXPECT_EQ(encodeRect(r).dump(), "[[1.0,2.0],[3.0,4.0]]");
    EXPECT_EQ(decodeRect(Json::parse("[[1,2],[3,4]]")), r);
    EXPECT_THROW(decodeRect(Json::parse("[1,2,3,4]")), DecodingError);

    Uuid id = Uuid::generate();
    std::string text = id.toString();
    ASSERT_EQ(text.size(), 36u);
    // toString writes upper-case hex, yet decodeUuid also accepts the lower-case form of the same
    // id.
    for (char c : text) EXPECT_FALSE(c >= 'a' && c <= 'f') << text;
    EXPECT_EQ(decodeUuid(Json(text)), id);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(decodeUuid(Json(lower)), id);
    EXPECT_THROW(decodeUuid(Json("not-a-uuid")), DecodingError);
}

TEST(JsonCoding, NonFiniteNumberFailsTheWriteAndKeepsTheFile) {
    fs::path dir = fs::temp_directory_path() / ("jsoncoding-" + Uuid::generate().toString());
    fs::create_directories(dir);
    fs::path file = dir / "settings.json";
    ASSERT_TRUE(writeJsonFile(file, Json{{"a", 1.5}}).ok());
    Json bad{{"a", std::nan("")}};
    // The write of NaN fails, and the 1.5 written before must still be in the file.
    EXPECT_FALSE(writeJsonFile(file, bad).ok());
    auto back = readJsonFile(file);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ((*back)["a"].get<double>(), 1.5);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

TEST(JsonCoding, FileUrlsRoundTrip) {
    fs::path p = "/home/a user/Documents/Ostraval/Recording_1/";
    std::string url = fileUrlFromPath(p, true);
    // The space in the path is percent-encoded as %20, and decoding gives back the exact path,
    // trailing slash included.
    EXPECT_EQ(url, "file:///home/a%20user/Documents/Ostraval/Recording_1/");
    EXPECT_EQ(pathFromFileUrl(url)->string(), p.string());
    EXPECT_FALSE(pathFromFileUrl("http://example.com/x").has_value());
    // Refused forms: a scheme other than file, a named host, a percent escape cut short ("%4") and
    // a percent escape that is not hex ("%zz").
    EXPECT_FALSE(pathFromFileUrl("file://otherhost/x").has_value());
    EXPECT_FALSE(pathFromFileUrl("file:///a%4").has_value());
    EXPECT_FALSE(pathFromFileUrl("file:///a%zz").has_value());
}
