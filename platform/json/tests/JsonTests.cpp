/*
 * Checks the JSON readers and writers on small literal documents. A reader gets an object, a key
 * and a default, and must give the default for a missing key or a value of the wrong type. Writers
 * are compared with exact text, and the exact writer is also checked by parsing its output back.
 */
#include <gtest/gtest.h>

#include "platform/json/Json.h"

using namespace brevanto::json;

TEST(Json, ReadersTypeCheckStrictlyAndFallBack) {
    auto obj = *parse(R"({"s":"x","i":3,"f":3.0,"h":3.5,"b":true,"n":null,"num":1,"str5":"5"})");
    EXPECT_EQ(readString(obj, "s", "d"), "x");
    EXPECT_EQ(readString(obj, "i", "d"), "d");
    EXPECT_EQ(readString(obj, "n", "d"), "d");
    EXPECT_EQ(readString(obj, "missing", "d"), "d");
    EXPECT_EQ(readInt(obj, "i", -1), 3);
    EXPECT_EQ(readInt(obj, "f", -1), 3);  // integral floats are integers
    EXPECT_EQ(readInt(obj, "h", -1), -1); // 3.5 is not
    EXPECT_EQ(readInt(obj, "str5", -1), -1);
    EXPECT_DOUBLE_EQ(readDouble(obj, "i", 0), 3.0);
    EXPECT_TRUE(readBool(obj, "b", false));
    EXPECT_FALSE(readBool(obj, "num", false)); // 1 is not a flag
    EXPECT_FALSE(readOptionalString(obj, "n"));
    EXPECT_EQ(readOptionalInt(obj, "i"), 3);
    // A value that is not an object has no members.
    EXPECT_EQ(readString(Json::array(), "s", "d"), "d");
}

TEST(Json, OneBadElementGivesTheWholeListsDefault) {
    // In "bad" the first element is a valid string, yet the result must be {"z"} and not a
    // shortened {"a"}.
    auto obj = *parse(R"({"good":["a","b"],"bad":["a",1],"notlist":"a"})");
    EXPECT_EQ(readStringList(obj, "good", {"z"}), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(readStringList(obj, "bad", {"z"}), (std::vector<std::string>{"z"}));
    EXPECT_EQ(readStringList(obj, "notlist", {"z"}), (std::vector<std::string>{"z"}));
}

TEST(Json, PrettyWriterSortsKeys) {
    Json j = Json::object();
    j["zeta"] = 1;
    j["alpha"] = Json::object({{"b", 2}, {"a", "x/y"}});
    // Keys went in as zeta before alpha and b before a, so this order can only come from sorting.
    EXPECT_EQ(writePretty(j), "{\n  \"alpha\": {\n    \"a\": \"x/y\",\n    \"b\": 2\n  },\n  \"zeta\": 1\n}");
    EXPECT_EQ(writeCompact(j), R"({"alpha":{"a":"x/y","b":2},"zeta":1})");
    EXPECT_EQ(writeCompactExactly(j), writeCompact(j));
    EXPECT_FALSE(parse("{bad"));
}

TEST(Json, TextThatWouldNotReadBackIsNoExactText) {
    Json j = Json::array({"ok \u00e9 \n", Json::object({{"name", "label \xff.pdf"}})});
    // The lone byte FF is not valid UTF-8. The compact writer puts U+FFFD in its place, so this
    // text would parse to a different name, and the exact writer must refuse.
    EXPECT_EQ(writeCompact(j), "[\"ok \u00e9 \\n\",{\"name\":\"label \xEF\xBF\xBD.pdf\"}]");
    EXPECT_FALSE(writeCompactExactly(j));
    // Without the bad element the rest must survive the round trip.
    j.erase(1);
    EXPECT_EQ(*parse(*writeCompactExactly(j)), j);
}
