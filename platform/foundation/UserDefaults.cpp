#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Bundle.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>

namespace platform {

namespace fs = std::filesystem;

// One domain's values, shared by every store object of that domain in the process and kept in
// step with its file.
class UserDefaults::Domain {
public:
    explicit Domain(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    std::optional<PropertyList> get(const std::string& key)
    {
        std::lock_guard lock(mutex_);
        refresh();
        if (const auto* value = values_.find(key))
            return *value;
        return std::nullopt;
    }

    void set(const std::string& key, std::optional<PropertyList> value)
    {
        std::lock_guard lock(mutex_);
        refresh();
        if (value)
            values_.set(key, std::move(*value));
        else if (!values_.remove(key))
            return;
        save();
    }

    PropertyList::Dictionary snapshot()
    {
        std::lock_guard lock(mutex_);
        refresh();
        return values_;
    }

private:
    struct Stamp {
        fs::path path;
        fs::file_time_type modified{};
        std::uintmax_t size = 0;
        bool exists = false;
        bool operator==(const Stamp&) const = default;
    };

    Stamp currentStamp() const
    {
        Stamp stamp;
        stamp.path = fileForDomain(name_);
        std::error_code ec;
        stamp.modified = fs::last_write_time(stamp.path, ec);
        if (!ec) {
            stamp.size = fs::file_size(stamp.path, ec);
            stamp.exists = !ec;
        }
        return stamp;
    }

    // Reads the file again when it moved (a new config folder) or changed on disk.
    void refresh()
    {
        Stamp stamp = currentStamp();
        if (loaded_ && stamp == stamp_)
            return;
        values_ = {};
        if (stamp.exists)
            if (auto file = PropertyList::fromFile(stamp.path))
                if (auto* dictionary = file->asDictionary())
                    values_ = std::move(*dictionary);
        stamp_ = std::move(stamp);
        loaded_ = true;
    }

    void save()
    {
        const fs::path path = fileForDomain(name_);
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        // A failed write keeps the value in memory only, as the platform's store does.
        PropertyList(values_).writeToFile(path);
        stamp_ = currentStamp();
    }

    const std::string name_;
    std::mutex mutex_;
    PropertyList::Dictionary values_;
    Stamp stamp_;
    bool loaded_ = false;
};

namespace {

bool isUsableDomainName(const std::string& name)
{
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::shared_ptr<UserDefaults::Domain> domainNamed(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<UserDefaults::Domain>> domains;
    std::lock_guard lock(mutex);
    auto& domain = domains[name];
    if (!domain)
        domain = std::make_shared<UserDefaults::Domain>(name);
    return domain;
}

std::string standardDomainName()
{
    const Bundle bundle = Bundle::main();
    if (auto info = bundle.infoDictionary())
        if (auto* dictionary = info->asDictionary())
            if (auto* identifier = dictionary->find("CFBundleIdentifier"))
                if (auto* text = identifier->asString(); text && isUsableDomainName(*text))
                    return *text;
    const std::string executable = Bundle::executablePath().filename().string();
    return isUsableDomainName(executable) ? executable : std::string("orv-defaults");
}

std::string numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The leading number of a text, as the platform's text-to-number conversions read it.
double leadingNumber(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

std::int64_t leadingInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool textIsTrue(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace

UserDefaults::UserDefaults(std::shared_ptr<Domain> domain) : domain_(std::move(domain)) {}

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults()
{
    static const std::shared_ptr<UserDefaults> standard(new UserDefaults(domainNamed(standardDomainName())));
    return standard;
}

std::shared_ptr<UserDefaults> UserDefaults::initWithSuiteName(const std::string& suiteName)
{
    if (!isUsableDomainName(suiteName))
        return nullptr;
    return std::shared_ptr<UserDefaults>(new UserDefaults(domainNamed(suiteName)));
}

fs::path UserDefaults::fileForDomain(const std::string& domainName)
{
    fs::path folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        folder = config;
    else if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        folder = fs::path(home) / ".config";
    else
        folder = fs::temp_directory_path();
    return folder / (domainName + ".plist");
}

void UserDefaults::addSuiteNamed(const std::string& suiteName)
{
    if (!isUsableDomainName(suiteName))
        return;
    auto suite = domainNamed(suiteName);
    std::lock_guard lock(mutex_);
    if (suite == domain_)
        return;
    for (const auto& existing : suites_)
        if (existing == suite)
            return;
    suites_.push_back(std::move(suite));
}

std::vector<std::shared_ptr<UserDefaults::Domain>> UserDefaults::searchList() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Domain>> list{domain_};
    list.insert(list.end(), suites_.begin(), suites_.end());
    return list;
}

void UserDefaults::setObject(std::optional<PropertyList> value, const std::string& key)
{
    domain_->set(key, std::move(value));
}

void UserDefaults::setValue(std::optional<std::string> value, const std::string& key)
{
    setObject(value ? std::optional<PropertyList>(PropertyList(std::move(*value))) : std::nullopt, key);
}

void UserDefaults::setInteger(std::int64_t value, const std::string& key)
{
    setObject(PropertyList(value), key);
}

void UserDefaults::setFloat(float value, const std::string& key)
{
    setObject(PropertyList(static_cast<double>(value)), key);
}

void UserDefaults::setBool(bool value, const std::string& key)
{
    setObject(PropertyList(value), key);
}

void UserDefaults::setURL(std::optional<QUrl> value, const std::string& key)
{
    if (!value) {
        setObject(std::nullopt, key);
        return;
    }
    setObject(PropertyList(value->toString(QUrl::FullyEncoded).toStdString()), key);
}

void UserDefaults::removeObjectForKey(const std::string& key)
{
    setObject(std::nullopt, key);
}

std::optional<PropertyList> UserDefaults::objectForKey(const std::string& key) const
{
    for (const auto& domain : searchList())
        if (auto value = domain->get(key))
            return value;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return std::nullopt;
    if (const auto* text = value->asString())
        return *text;
    if (const auto* integer = value->asInteger())
        return std::to_string(*integer);
    if (const auto* real = value->asReal())
        return numberText(*real);
    if (const auto* boolean = value->asBoolean())
        return *boolean ? "1" : "0";
    return std::nullopt;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return 0;
    if (const auto* integer = value->asInteger())
        return *integer;
    if (const auto* real = value->asReal()) {
        // Truncated toward zero; out-of-range and NaN values give 0 rather than undefined behaviour.
        if (!std::isfinite(*real) || std::fabs(*real) >= 9.2e18)
            return 0;
        return static_cast<std::int64_t>(*real);
    }
    if (const auto* boolean = value->asBoolean())
        return *boolean ? 1 : 0;
    if (const auto* text = value->asString())
        return leadingInteger(*text);
    return 0;
}

float UserDefaults::floatForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return 0.0f;
    if (auto number = value->numberValue())
        return static_cast<float>(*number);
    if (const auto* text = value->asString())
        return static_cast<float>(leadingNumber(*text));
    return 0.0f;
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    if (!value)
        return false;
    if (auto number = value->numberValue())
        return *number != 0.0;
    if (const auto* text = value->asString())
        return textIsTrue(*text);
    return false;
}

std::optional<QUrl> UserDefaults::URLForKey(const std::string& key) const
{
    const auto value = objectForKey(key);
    const std::string* text = value ? value->asString() : nullptr;
    if (!text || text->empty())
        return std::nullopt;
    if (text->front() == '/')
        return QUrl::fromLocalFile(QString::fromStdString(*text));
    if (text->front() == '~') {
        const char* home = std::getenv("HOME");
        if (home && (text->size() == 1 || (*text)[1] == '/'))
            return QUrl::fromLocalFile(QString::fromStdString(home + text->substr(1)));
        return std::nullopt;
    }
    const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        return url;
    return std::nullopt;
}

PropertyList::Dictionary UserDefaults::dictionaryRepresentation() const
{
    PropertyList::Dictionary merged;
    for (const auto& domain : searchList())
        for (auto& [key, value] : domain->snapshot())
            if (!merged.contains(key))
                merged.set(key, value);
    return merged;
}

} // namespace platform
