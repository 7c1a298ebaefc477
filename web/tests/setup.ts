// Testing Library's waits (findBy…, waitFor) give up after one second by default. On a loaded two-core
// machine rendering a whole screen under happy-dom can take longer than that, so they wait up to ten
// seconds; a wait that is met returns at once, so a passing run is no slower.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 10_000 });
