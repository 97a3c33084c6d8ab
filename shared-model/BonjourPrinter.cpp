#include "shared-model/BonjourPrinter.h"

#include "shared-model/RecordCoding.h"

namespace brevanto::model {

std::size_t BonjourPrinter::hash() const {
    using coding::combine;
    using coding::hashValue;
    std::size_t seed = 0;
    combine(seed, hashValue(id));
    combine(seed, hashValue(name));
    combine(seed, hashValue(serviceTypes)); // the count, then each element
    combine(seed, hashValue(domain));
    combine(seed, hashValue(txtRecord));    // entries combined by exclusive or
    return seed;
}

} // namespace brevanto::model
