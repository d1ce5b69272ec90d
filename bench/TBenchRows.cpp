/*
 * Drives one TNameGenerator per group of tables and passes each drawn value to a sink, itself
 * keeping only the goods names. The tables of a group are filled side by side in one loop and
 * share that generator, so an added, removed or moved draw changes the values drawn after it in
 * the whole group. A sink is told of the end of a row by Row() and of the end of its table by
 * Finish().
 */
#include "TBenchRows.h"

#include "TNameGenerator.h"

namespace {

void WriteGoods(int goods, const TBenchRows::SinkFactory &sinkFor, std::vector<std::string> &names)
{
    TNameGenerator random(TBenchRows::Seed(goods, 1));
    const auto tovary = sinkFor(QStringLiteral("Tovary"), 6);
    const auto types = sinkFor(QStringLiteral("Type_tovarov"), 2);
    const auto makers = sinkFor(QStringLiteral("Proizvoditel"), 2);
    names.reserve(std::size_t(goods));
    for (int key = 1; key <= goods; ++key) {
        int kind = 0;
        int brand = 0;
        // Has to come before the rows are added, as it sets the kind and brand they are built
        // from.
        std::string name = random.GoodsName(kind, brand);
        tovary->Add(key).Add(name).Add(random.Model()).Add(kind + 1).Add(random.Between(199, 299999)).Add(brand + 1);
        tovary->Row();
        types->Add(key).Add(random.TypeName(kind));
        types->Row();
        makers->Add(key).Add(random.Manufacturer(brand));
        makers->Row();
        names.push_back(std::move(name));
    }
    tovary->Finish();
    types->Finish();
    makers->Finish();
}

void WriteStaff(int employees, int goods, const TBenchRows::SinkFactory &sinkFor)
{
    TNameGenerator random(TBenchRows::Seed(goods, 2));
    const auto people = sinkFor(QStringLiteral("Salespeople"), 7);
    const auto positions = sinkFor(QStringLiteral("Doljnosti"), 4);
    const auto addresses = sinkFor(QStringLiteral("Address"), 3);
    const auto departments = sinkFor(QStringLiteral("Otdel"), 3);
    for (int key = 1; key <= employees; ++key) {
        people->Add(key).Add(random.PersonName()).Add(key).Add(random.Phone()).Add(random.BirthDate()).Add(key).Add(key);
        people->Row();
        positions->Add(key).Add(random.Position()).Add(random.Between(30, 150) * 1000).Add(random.Between(0, 15));
        positions->Row();
        addresses->Add(key).Add(random.StreetAddress()).Add(random.Country());
        addresses->Row();
        departments->Add(key).Add(random.Department()).Add(random.PersonName());
        departments->Row();
    }
    people->Finish();
    positions->Finish();
    addresses->Finish();
    departments->Finish();
}

void WriteSuppliers(int suppliers, int goods, const TBenchRows::SinkFactory &sinkFor)
{
    TNameGenerator random(TBenchRows::Seed(goods, 3));
    const auto supplier = sinkFor(QStringLiteral("Supplier"), 5);
    for (int key = 1; key <= suppliers; ++key) {
        // The second range ends at the largest int, and its span, 2047483648, still fits in one,
        // as Between() needs.
        supplier->Add(key).Add(random.CompanyName()).Add(random.StreetAddress()).Add(random.Between(2000000, 9999999))
            .Add(random.Between(100000000, 2147483647));
        supplier->Row();
    }
    supplier->Finish();
}

} // namespace

void TBenchRows::Write(int goods, const SinkFactory &sinkFor, std::vector<std::string> &names)
{
    WriteGoods(goods, sinkFor, names);
    // Integer division: 1005 goods give 100 employees and 100 suppliers; fewer than 10 goods give
    // none, though the sinks are still made and finished.
    WriteStaff(goods / 10, goods, sinkFor);
    WriteSuppliers(goods / 10, goods, sinkFor);
}

// The sum is done in 64 bits, since an int product would overflow from 2148 goods on. 1000 goods
// and stream 1 give 1000003000 + 7919 + 20240611 = 1020251530.
std::uint64_t TBenchRows::Seed(int goods, int stream)
{
    return std::uint64_t(goods) * 1000003ull + std::uint64_t(stream) * 7919ull + 20240611ull;
}
