#pragma once

#include "engine/clsbinaryencryptor.h"
#include "fulldiskwriter.h"

// The real file cipher on a disk that has room for only so many bytes of any one new file.
class FullDiskEncryptor final : public clsBinaryEncryptor
{
public:
    explicit FullDiskEncryptor(qint64 room)
        : clsBinaryEncryptor(fullDiskWriter(room))
    {
    }
};
