#pragma once
// Small fixtures shared by the async tests.
#include "platform/async/UnhandledException.h"

#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace plat::testing_support {

// Collects what reaches ReportUnhandledException while it is alive, instead
// of ending the process.
class CaughtUnhandled {
public:
    CaughtUnhandled()
    {
        m_previous = SetUnhandledExceptionHandler([this](std::exception_ptr error) {
            std::string text;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                text = e.what();
            } catch (...) {
                text = "?";
            }
            std::lock_guard lock(m_mutex);
            m_messages.push_back(text);
        });
    }
    ~CaughtUnhandled() { SetUnhandledExceptionHandler(std::move(m_previous)); }

    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    UnhandledExceptionHandler m_previous;
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

}  // namespace plat::testing_support
