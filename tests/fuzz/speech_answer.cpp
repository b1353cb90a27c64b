// The speech service's answers, to a transcription and to the key check on its model list: the
// first two bytes are the HTTP status, the rest the body. Every answer becomes a transcript or
// one of the errors the callers handle, with a text a user can be shown.
#include "FuzzInput.h"

#include "engine/OpenAIKeyValidationError.h"
#include "engine/OpenAIKeyValidator.h"
#include "engine/TranscriptionClient.h"
#include "engine/TranscriptionError.h"

using namespace wendle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    HttpResponse response;
    response.status = (data[0] | data[1] << 8) % 600;
    response.body = fuzz::bytesOf(data + 2, size - 2);
    const bool success = response.status >= 200 && response.status <= 299;

    try {
        (void)TranscriptionClient::textFromAnswer(response);
        if (!success)
            fuzz::broken("a failed transcription gave a text");
    } catch (const TranscriptionError &error) {
        if (success)
            fuzz::broken("a 2xx answer was taken for a service error");
        (void)error.errorDescription();
    } catch (const GenericError &error) {
        if (!success)
            fuzz::broken("a failed transcription was taken for an undecodable transcript");
        (void)error.errorDescription();
    }

    try {
        OpenAIKeyValidator::checkAnswer(response);
        if (!success)
            fuzz::broken("a failed key check accepted the key");
    } catch (const OpenAIKeyValidationError &error) {
        if (success)
            fuzz::broken("a 2xx answer refused the key");
        (void)error.errorDescription();
    }
    return 0;
}
