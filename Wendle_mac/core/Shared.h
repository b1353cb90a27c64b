#pragma once

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace wendle {

// The process-wide instance of T. The program's composition root installs a factory for each
// service once, at start; the instance is made on first use and lives until the end of the
// run. A test puts its own instance in place for a scope with Shared<T>::Override; overrides
// nest, and the innermost wins. Main thread only.
template <typename T>
class Shared {
public:
    using Factory = std::function<std::unique_ptr<T>()>;

    static T &get()
    {
        State &s = state();
        if (!s.overrides.empty())
            return *s.overrides.back();
        if (!s.instance) {
            if (!s.factory)
                throw std::logic_error(std::string("no shared instance installed for ") + typeid(T).name());
            s.instance = s.factory();
        }
        return *s.instance;
    }

    // Installs how the instance is made; an instance made earlier by another factory stays.
    static void setFactory(Factory factory) { state().factory = std::move(factory); }
    static bool hasFactory() { return bool(state().factory); }
    // Whether get() would return an existing object without making one.
    static bool exists() { return !state().overrides.empty() || state().instance; }

    // Puts instance in place of the shared one while it lives (the caller keeps ownership).
    class Override {
    public:
        explicit Override(T &instance)
            : instance_(&instance)
        {
            state().overrides.push_back(instance_);
        }
        ~Override()
        {
            auto &overrides = state().overrides;
            auto it = std::find(overrides.rbegin(), overrides.rend(), instance_);
            if (it != overrides.rend())
                overrides.erase(std::next(it).base());
        }
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;

    private:
        T *instance_;
    };

private:
    struct State {
        Factory factory;
        std::unique_ptr<T> instance;
        std::vector<T *> overrides;
    };
    static State &state()
    {
        // Never destroyed: shared services may still be reached while statics are torn down.
        static State *s = new State;
        return *s;
    }
};

} // namespace wendle
