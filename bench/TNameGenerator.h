#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Deterministic, realistic shop data: goods names of 20 to 40 characters in Cyrillic and Latin
// with many shared beginnings and mixed letter case, models, people, addresses, companies.
// The same seed gives the same sequence of values on every machine. All text is UTF-8.
class TNameGenerator
{
public:
    explicit TNameGenerator(std::uint64_t seed);

    std::uint64_t Next();
    // Uniform in [low, high].
    int Between(int low, int high);
    // True with the given chance in percent.
    bool Chance(int percent);

    // The goods name and the product kind it was made from (the kind names the type row).
    std::string GoodsName(int &kind, int &brand);
    std::string Model();
    std::string TypeName(int kind);
    std::string Manufacturer(int brand);
    std::string PersonName();
    std::string Phone();
    std::string BirthDate();
    std::string Position();
    std::string StreetAddress();
    std::string Country();
    std::string Department();
    std::string CompanyName();

    // Characters (code points) of UTF-8 text.
    static int Length(std::string_view utf8);
    // The first count characters of UTF-8 text.
    static std::string_view Left(std::string_view utf8, int count);

private:
    template <std::size_t N>
    const char *Pick(const char *const (&words)[N]);
    std::string ModelCode();

    std::uint64_t m_state;
};
