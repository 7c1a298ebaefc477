// Testing Library's waits (findBy…, waitFor) give up after one second by default. On a loaded two-core
// machine rendering a whole screen under happy-dom can take longer than that, so they wait up to ten
// seconds; a wait that is met returns at once, so a passing run is no slower.
import { configure } from '@testing-library/react';
import { popupCode } from '../src/features/messages/popups';
import { modalDialogCode } from '../src/shared/ui/modal';
import { overflowMenuCode } from '../src/shared/ui/overflow-menu';

configure({ asyncUtilTimeout: 10_000 });

// Menus, dialogs and popups load their code when first opened, or at idle once the first screen is painted:
// the screens under test find it loaded, as they do on a page open for a moment. The first opening before
// that is tested on its own (overflow-menu.test.tsx, modal.test.tsx, popups.test.tsx).
await Promise.all([modalDialogCode.preload(), overflowMenuCode.preload(), popupCode.preload()]);
