// The rule's type, for the test that runs it.
import type { Rule } from 'eslint';

declare const noTwoWayFeatures: Rule.RuleModule;
export default noTwoWayFeatures;
