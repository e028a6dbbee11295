// A grass blade as the bake sees it: everything about a blade that reads the bake uniforms.
// Empty so far: the blade functions arrive with the bake passes that draw blades.
