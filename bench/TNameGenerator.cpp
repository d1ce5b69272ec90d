/*
 * Builds shop data by drawing words from fixed tables and numbers from ranges, all through Next(),
 * whose one 64-bit state is the only thing an object holds. Each draw moves that state, so a draw
 * added, removed or made conditional, or a word table of another size, changes the values that
 * follow. GoodsName() hands out the kind and brand indexes it chose, and TypeName() and
 * Manufacturer() take them back to build matching rows. Lengths are counted in characters through
 * Length() and Left(), because Cyrillic letters take two bytes in UTF-8.
 */
#include "TNameGenerator.h"

#include <QString>

#include <cstring>

namespace {

// Kinds of goods, with the type row's text for each (same position).
const char *const kKinds[] = {
    "Телевизор", "Холодильник", "Пылесос", "Чайник электрический", "Ноутбук", "Смартфон",
    "Стиральная машина", "Микроволновая печь", "Утюг", "Фен", "Кофеварка", "Кофемашина",
    "Мультиварка", "Блендер", "Миксер", "Тостер", "Электроплита", "Посудомоечная машина",
    "Кондиционер", "Обогреватель", "Вентилятор", "Монитор", "Принтер", "Планшет", "Наушники",
    "Колонка портативная", "Фотоаппарат", "Роутер", "Клавиатура", "Мышь компьютерная",
    "Электробритва", "Весы кухонные", "Соковыжималка", "Мясорубка", "Хлебопечь",
    "Увлажнитель воздуха", "Водонагреватель", "Морозильник", "Вытяжка", "Духовой шкаф",
    "Телефон", "Тепловентилятор", "Плита газовая", "Стабилизатор"};
// Looked up with the index drawn for kKinds, so entries repeat where kinds share a type: positions
// 24 and 25, headphones and portable speaker, both read "Аудиотехника". Removing a repeat would
// shift the entries after it.
const char *const kTypes[] = {
    "Телевизоры", "Холодильники", "Пылесосы", "Чайники", "Ноутбуки", "Смартфоны",
    "Стиральные машины", "Микроволновые печи", "Уход за одеждой", "Красота и здоровье",
    "Кофеварки", "Кофемашины", "Мультиварки", "Блендеры", "Миксеры", "Тостеры", "Плиты",
    "Посудомоечные машины", "Климатическая техника", "Обогреватели", "Вентиляторы", "Мониторы",
    "Оргтехника", "Планшеты", "Аудиотехника", "Аудиотехника", "Фототехника", "Сетевое оборудование",
    "Периферия", "Периферия", "Красота и здоровье", "Кухонные весы", "Соковыжималки",
    "Мясорубки", "Хлебопечи", "Климатическая техника", "Водонагреватели", "Морозильники",
    "Вытяжки", "Духовые шкафы", "Телефоны", "Обогреватели", "Плиты", "Электротовары"};
// Catches an entry added to one table alone, but not two entries in the wrong order.
static_assert(std::size(kKinds) == std::size(kTypes));

// GoodsName() and Manufacturer() share positions in this table.
const char *const kBrands[] = {
    "Samsung", "LG", "Bosch", "Philips", "Sony", "Xiaomi", "Indesit", "Атлант", "Горизонт",
    "Витязь", "Redmond", "Polaris", "Scarlett", "Vitek", "Tefal", "Braun", "Panasonic", "Sharp",
    "Hisense", "Haier", "Beko", "Gorenje", "Electrolux", "Candy", "Zanussi", "Lenovo", "Asus",
    "Acer", "HP", "Dell", "Apple", "Huawei", "Honor", "Canon", "Nikon", "TP-Link", "Logitech",
    "Defender", "Бирюса", "Помощница", "Midea", "De'Longhi", "Гефест", "Ресанта", "Энергия",
    "Kitfort", "Dyson", "Thomson"};
const char *const kCountries[] = {"Корея", "Китай", "Германия", "Россия", "Япония", "Беларусь",
                                  "Турция", "Италия", "Польша", "США", "Словения", "Тайвань"};
const char *const kColours[] = {"чёрный", "белый", "серебристый", "красный", "серый", "black",
                                "white", "графит", "бежевый", "синий", "золотистый", "silver"};
const char *const kExtras[] = {"1800 Вт", "2 л", "128 ГБ", "Wi-Fi", "Smart TV", "4K UHD", "No Frost",
                               "инверторный", "с дисплеем", "Pro", "Lite", "Max", "мини", "new",
                               "2023", "(уценка)", "комплект", "8 кг"};
const char *const kSurnames[] = {
    "Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Васильев", "Соколов",
    "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев", "Лебедев", "Семёнов",
    "Егоров", "Павлов", "Козлов", "Степанов", "Николаев", "Орлов", "Андреев", "Макаров",
    "Никитин", "Захаров", "Зайцев", "Соловьёв", "Борисов", "Яковлев", "Григорьев", "Романов",
    "Воробьёв", "Сергеев", "Кузьмин", "Фролов", "Александров", "Дмитриев", "Королёв", "Гусев"};
const char *const kFirstNames[] = {"Иван", "Пётр", "Сергей", "Андрей", "Алексей", "Дмитрий",
                                   "Михаил", "Николай", "Владимир", "Александр", "Евгений", "Олег",
                                   "Юрий", "Виктор", "Павел", "Артём", "Максим", "Денис"};
const char *const kFemaleNames[] = {"Анна", "Мария", "Елена", "Ольга", "Наталья", "Татьяна",
                                    "Ирина", "Светлана", "Екатерина", "Юлия", "Галина", "Дарья"};
const char *const kPatronymics[] = {"Иванович", "Петрович", "Сергеевич", "Андреевич", "Алексеевич",
                                    "Дмитриевич", "Михайлович", "Николаевич", "Владимирович",
                                    "Александрович", "Евгеньевич", "Олегович", "Юрьевич", "Викторович"};
const char *const kLatinNames[] = {"Smith John", "Müller Hans", "Novak Petra", "Kowalski Jan",
                                   "Rossi Marco", "Garcia Elena", "Dubois Claire", "Schmidt Anna"};
const char *const kPositions[] = {"Продавец-консультант", "Старший продавец", "Кассир", "Менеджер",
                                  "Кладовщик", "Администратор", "Директор магазина", "Бухгалтер",
                                  "Товаровед", "Грузчик", "Охранник", "Мерчендайзер"};
const char *const kStreets[] = {"ул. Ленина", "ул. Мира", "пр. Победы", "ул. Садовая", "ул. Гагарина",
                                "ул. Советская", "ул. Школьная", "пер. Солнечный", "ул. Лесная",
                                "Невский пр.", "ул. Пушкина", "наб. Фонтанки", "Main St.", "ул. Новая"};
const char *const kCities[] = {"Москва", "Санкт-Петербург", "Казань", "Самара", "Пермь", "Тула",
                               "Минск", "Алматы", "Екатеринбург", "Новосибирск", "Омск", "Рязань"};
// Repeats act as weights: three of the six entries make Russia come up half the time.
const char *const kPeopleCountries[] = {"Россия", "Россия", "Россия", "Беларусь", "Казахстан", "Армения"};
const char *const kDepartments[] = {"Бытовая техника", "Электроника", "Компьютеры", "Кухонная техника",
                                    "Склад", "Бухгалтерия", "Торговый зал", "Сервисный центр",
                                    "Отдел закупок", "Интернет-магазин", "Climate", "Доставка"};
const char *const kCompanyForms[] = {"ООО", "АО", "ИП", "ЗАО", "LLC", "GmbH", "ПАО"};
const char *const kCompanyWords[] = {"Техносила", "Электромир", "Бытсервис", "Глобал Трейд", "Восток",
                                     "Импульс", "Альфа", "Меридиан", "Euro Tech", "Digital Supply",
                                     "Северный ветер", "Ромашка", "Оптима", "Вектор", "Прогресс",
                                     "Nordic Import", "Сфера", "Квант", "Союз", "Атлас"};

// Goes through QString because changing case byte by byte would not handle Cyrillic letters.
std::string ChangeCase(const std::string &text, bool upper)
{
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return (upper ? s.toUpper() : s.toLower()).toStdString();
}

void TrimRight(std::string &text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

} // namespace

TNameGenerator::TNameGenerator(std::uint64_t seed) : m_state(seed) {}

// SplitMix64: small, fast and the same everywhere.
std::uint64_t TNameGenerator::Next()
{
    // Unsigned overflow wraps by definition, and the algorithm relies on it. The state only takes
    // the constant step; the mixing below works on a copy.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Takes the remainder of one draw by the size of the range: Between(20, 40) has 21 values, so a
// remainder of 0 to 20 is added to 20. The size is worked out in int, so it must fit in one, and
// high must not be below low: high = low - 1 would divide by zero.
int TNameGenerator::Between(int low, int high)
{
    return low + int(Next() % std::uint64_t(high - low + 1));
}

// Chance(15) is true for 0 to 14 out of 0 to 99. It uses up a draw whatever the result, even for 0
// or 100 percent.
bool TNameGenerator::Chance(int percent)
{
    return Between(0, 99) < percent;
}

// The array is taken by reference so that its size N is deduced and the index stays within the
// table.
template <std::size_t N>
const char *TNameGenerator::Pick(const char *const (&words)[N])
{
    return words[Next() % N];
}

// Counts the bytes that are not continuation bytes (10xxxxxx). "ч" is D1 87: D1 is counted, 87 is
// not, so it makes one character. The text is not checked for being valid UTF-8.
int TNameGenerator::Length(std::string_view utf8)
{
    int count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// Stops at the first byte of the character after the last one wanted, so no character is split:
// for "чай" and 2 it stops at byte 4 and returns "ча". A count beyond the text returns all of it.
// The result points into the caller's text, which must outlive it.
std::string_view TNameGenerator::Left(std::string_view utf8, int count)
{
    std::size_t i = 0;
    for (int seen = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == count)
            break;
    }
    return utf8.substr(0, i);
}

// One to three letters, perhaps a dash, a number of two to five digits and, half the time, one to
// three more letters: 3 to 12 characters in all.
std::string TNameGenerator::ModelCode()
{
    static const char letters[] = "ABCDEFGHJKLMNPRSTUVWXZ";
    std::string code;
    const int prefix = Between(1, 3);
    // The size of the array includes the terminating zero, which the - 1 keeps out of the draw.
    for (int i = 0; i < prefix; ++i)
        code += letters[Next() % (sizeof letters - 1)];
    if (Chance(30))
        code += '-';
    code += std::to_string(Between(10, 99999));
    if (Chance(50)) {
        // The number of letters is drawn once, when the loop starts.
        for (int i = Between(1, 3); i > 0; --i)
            code += letters[Next() % (sizeof letters - 1)];
    }
    return code;
}

// Both parameters are outputs and hold zero-based table positions. The case changes touch only the
// text, so the indexes still lead to the right type and brand.
std::string TNameGenerator::GoodsName(int &kind, int &brand)
{
    kind = int(Next() % std::size(kKinds));
    brand = int(Next() % std::size(kBrands));
    std::string kindText = kKinds[kind];
    std::string brandText = kBrands[brand];
    if (Chance(15))
        kindText = ChangeCase(kindText, false);
    if (Chance(10))
        brandText = ChangeCase(brandText, true);
    // Three names in four begin with the kind, which gives searches many names with the same
    // beginning.
    std::string name = Chance(75) ? kindText + ' ' + brandText : brandText + ' ' + kindText;
    name += ' ';
    name += ModelCode();
    const int wanted = Between(20, 40);
    // Whole words are added until the name is long enough, so it usually overshoots and is cut
    // below.
    while (Length(name) < wanted) {
        name += ' ';
        name += Chance(50) ? Pick(kColours) : Pick(kExtras);
    }
    // The cut can fall inside a word or remove whole parts: "Посудомоечная машина" has 20
    // characters, so when it comes first and 20 are wanted, the brand and the model code are lost.
    name = std::string(Left(name, wanted));
    TrimRight(name);
    // Trimming can take the name below the minimum: cut to 20 with a space at the end it has 19
    // characters and gets one "0".
    while (Length(name) < 20)
        name += '0';
    return name;
}

std::string TNameGenerator::Model()
{
    return ModelCode();
}

// Draws nothing. The index must be one that GoodsName() set, as it is not checked.
std::string TNameGenerator::TypeName(int kind)
{
    return kTypes[kind];
}

// The country is drawn anew on each call, so one brand can appear with different countries.
std::string TNameGenerator::Manufacturer(int brand)
{
    return std::string(kBrands[brand]) + ", " + Pick(kCountries);
}

std::string TNameGenerator::PersonName()
{
    if (Chance(3))
        return Pick(kLatinNames);
    const bool female = Chance(50);
    std::string surname = Pick(kSurnames);
    std::string patronymic = Pick(kPatronymics);
    if (female) {
        // Works because the surnames in the table end in -ов, -ев, -ёв or -ин; one in -ский would
        // need another rule.
        surname += "а";
        // Swaps the ending "ич" for "на": Иванович becomes Ивановна. The length taken off is in
        // bytes, four for these two letters. It suits the patronymics in -ович and -евич that the
        // table holds.
        patronymic = patronymic.substr(0, patronymic.size() - std::string_view("ич").size()) + "на";
    }
    std::string name = surname + ' ' + (female ? Pick(kFemaleNames) : Pick(kFirstNames)) + ' ' + patronymic;
    if (Chance(5))
        name = ChangeCase(name, Chance(50));
    return name;
}

std::string TNameGenerator::Phone()
{
    char text[32];
    std::snprintf(text, sizeof text, "+7 (9%02d) %03d-%02d-%02d", Between(0, 99), Between(0, 999),
                  Between(0, 99), Between(0, 99));
    return text;
}

std::string TNameGenerator::BirthDate()
{
    char text[16];
    // Days stop at 28 so that the date exists in every month.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", Between(1, 28), Between(1, 12), Between(1955, 2005));
    return text;
}

std::string TNameGenerator::Position()
{
    return Pick(kPositions);
}

std::string TNameGenerator::StreetAddress()
{
    // The longest case is Санкт-Петербург with пер. Солнечный and three-digit numbers: 51
    // characters, or 48 without the prefix. The limit is compared in characters, while the prefix
    // is removed by its length in bytes.
    const std::string address = std::string("г. ") + Pick(kCities) + ", " + Pick(kStreets) + ", д. "
                                + std::to_string(Between(1, 199)) + ", кв. " + std::to_string(Between(1, 400));
    // The address columns hold 50 characters: the longest city and street together go without "г. ".
    return Length(address) <= 50 ? address : address.substr(std::strlen("г. "));
}

std::string TNameGenerator::Country()
{
    return Pick(kPeopleCountries);
}

std::string TNameGenerator::Department()
{
    return Pick(kDepartments);
}

std::string TNameGenerator::CompanyName()
{
    // Half the names get a city. The second chance is drawn only for the others, so a quarter get
    // a number and a quarter stay bare.
    std::string name = std::string(Pick(kCompanyForms)) + " «" + Pick(kCompanyWords);
    if (Chance(50))
        name += std::string("-") + Pick(kCities);
    else if (Chance(50))
        name += " " + std::to_string(Between(1, 99));
    return name + "»";
}
